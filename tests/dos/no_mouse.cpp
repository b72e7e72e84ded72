// Leaves the machine without a mouse driver: points the INT 33h vector at
// 0000:0000, as on a PC where none was loaded, and ends. DOS does not put
// vectors back when a program ends, so the next program finds no driver.
int main(int, char**) {
    asm volatile("pushw %%ds\n\t"
                 "xorw %%dx, %%dx\n\t"
                 "movw %%dx, %%ds\n\t"
                 "movw $0x2533, %%ax\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 :
                 : "ax", "dx", "memory");
    return 0;
}
