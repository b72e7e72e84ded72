// The graphics library that the program draws through: a raster library with
// registered device drivers, in the manner of the DOS graphics kernels.
//
// All coordinates are screen pixels, origin top left, y downward. Every
// operation clips to the screen of the open mode; nothing is ever written
// outside video memory, whatever the coordinates. While graphics are closed
// every drawing operation does nothing.
#pragma once

// open_graphics: let the library choose the driver and its best mode.
constexpr int DETECT = 0;

// Results of open_graphics (graphics_result).
constexpr int GRAPHICS_OK = 0;
constexpr int GRAPHICS_NOT_DETECTED = -2;  // no registered driver
constexpr int GRAPHICS_INVALID_DRIVER = -4;

// Horizontal justification.
constexpr int JUSTIFY_LEFT = 0;
constexpr int JUSTIFY_CENTRE = 1;
constexpr int JUSTIFY_RIGHT = 2;
// Vertical justification (JUSTIFY_CENTRE as above).
constexpr int JUSTIFY_BOTTOM = 0;
constexpr int JUSTIFY_TOP = 2;

// Fill patterns.
constexpr int FILL_EMPTY = 0;  // fills in colour 0, the background
constexpr int FILL_SOLID = 1;

// put_image operations.
constexpr int PUT_COPY = 0;

// Registers a driver image held in memory. Returns the driver's number
// (0 or more), or a negative value when the bytes are not a valid driver
// image. Registering the same image twice gives the same number.
int register_driver(const void* image);

// Opens graphics. With *driver == DETECT the library takes the registered
// driver and picks its best mode, and writes both back through driver and
// mode. driver_path names where driver files would be loaded from ("" is
// the current directory); only registered drivers are used. Clears the
// screen to colour 0; text justification becomes left/top, fill solid in
// colour 15, drawing colour 15. The outcome is left for graphics_result.
void open_graphics(int* driver, int* mode, const char* driver_path);

// The outcome of the last open_graphics: GRAPHICS_OK or a negative code.
int graphics_result();

// Closes graphics and gives the screen back. Nothing is drawn afterwards.
void close_graphics();

// Highest x and y of the open mode (width - 1, height - 1); -1 while closed.
int max_x();
int max_y();

void set_text_justify(int horizontal, int vertical);

// Following bars are filled with this pattern in this device colour.
void set_fill_style(int pattern, int colour);

// Fills every pixel from (left, top) to (right, bottom) inclusive in the
// fill colour; draws no outline. Corners given in either order.
void bar(int left, int top, int right, int bottom);

// Colour for the following lines and text.
void set_colour(int colour);

// A one-pixel solid line, both end points included, pixels replaced.
void line(int x1, int y1, int x2, int y2);

// Draws Shift-JIS text in the default font: 8 pixels of width per byte
// (16 for a double-byte character), 16 rows high, placed by the text
// justification. Only the glyphs' pixels are set. A byte sequence that is
// not valid Shift-JIS still draws something visible of its width, and the
// text is never read past its NUL.
void out_text_xy(int x, int y, const char* text);

// The number of bytes that get_image needs for the rectangle.
unsigned image_size(int left, int top, int right, int bottom);

// Saves the rectangle (inclusive) into buffer, image_size bytes.
void get_image(int left, int top, int right, int bottom, void* buffer);

// Puts a saved image back with its top left corner at (left, top). With
// PUT_COPY the saved pixels replace the screen's.
void put_image(int left, int top, const void* buffer, int op);
