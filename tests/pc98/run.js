// Runs one DOSBox-X session headless (the JSPI build of the `emulators`
// package, which needs Node 24) and serves steps against it.
//
//   node run.js JOB.json
//
// JOB.json: {"conf": "<dosbox.conf text>",
//            "files": [{"path": "A.COM", "from": "/host/path"}, ...]}
// Once the machine shows its first frame the runner prints {"ok": true,
// "started": true} (or {"ok": false, "stage": "start", ...}: the caller
// retries), then reads one step a line from standard input and answers
// each with one JSON line, {"ok": true, ...} or {"ok": false, "error": ...}.
// Steps:
//   {"move": [X, Y]}                         the pointer onto screen pixel (X, Y)
//   {"button": 0|1|2, "down": true|false}   0 left, 1 right, 2 middle
//   {"key": GLFW_CODE, "down": true|false}
//   {"sleep": MS}
//   {"stdout": true}                         what the console has shown, as "text"
//   {"screen": "/host/out.rgba"}            the screen as RGBA bytes; answers width, height
//   {"png": "/host/out.png"}                the screen as a PNG file
//   {"read": "NAME", "to": "/host/path"}    a file of drive C; "found" false when absent
//   {"tree": true}                           drive C's file names, as "names"
//   {"cpu": MS}                              this process's CPU and wall time over MS
//   {"watch": [[X, Y], ...]}                 from now on each frame the emulator sends is kept
//                                            as [ms, first row, last row, RGB of each point]
//   {"frames": true}                         the frames kept since the last look, as "frames"
//   {"stats": true}                          the emulator's own counts: "emulated_ms" (its
//                                            ticks done), "frames" sent, "sleep_ms"
// Every answer carries "t", the ms (process clock, as the frames') when the
// step was done: for an input step, when the emulator was given it.
//   {"exit": true}                           ends the session and the runner
// The caller bounds every answer with a time limit and ends the process if
// it overruns.
"use strict";

const fs = require("fs");
const path = require("path");

const here = __dirname;
globalThis.ImageData = class ImageData {
    constructor(data, width, height) {
        this.data = data;
        this.width = width;
        this.height = height;
    }
};
require(path.join(here, "node_modules/emulators/dist/emulators.js"));
const emulators = globalThis.emulators;
emulators.pathPrefix = path.join(here, "node_modules/emulators/dist") + "/";
const { PNG } = require(path.join(here, "node_modules/pngjs"));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function withTimeout(promise, ms, what) {
    return Promise.race([promise, sleep(ms).then(() => { throw new Error(`${what}: no answer in ${ms} ms`); })]);
}

function fileNames(node, prefix, out) {
    for (const child of node.nodes || []) {
        const name = prefix + child.name;
        if (child.nodes) fileNames(child, name + "/", out);
        else out.push(name);
    }
    return out;
}

const now = () => Number(process.hrtime.bigint()) / 1e6;

// The frames as they come, each with its time and the rows it changed.
const watch = { points: null, frames: [] };
function watchFrames(ci) {
    const original = ci.onFrameLines.bind(ci);
    ci.onFrameLines = (lines, rgba) => {
        original(lines, rgba);
        if (watch.points === null) return;
        const w = ci.width();
        let first = Infinity, last = -1;
        for (const line of lines) {
            const rows = line.heapu8.length / (3 * w);
            first = Math.min(first, line.start);
            last = Math.max(last, line.start + rows - 1);
        }
        const rgb = ci.rgb;
        const colours = watch.points.map(([x, y]) => {
            const at = 3 * (y * w + x);
            return rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2];
        });
        watch.frames.push([now(), first, last, colours]);
    };
}

async function serve(ci, stdoutText) {
    const lines = require("readline").createInterface({ input: process.stdin });
    for await (const line of lines) {
        if (line.trim() === "") continue;
        const step = JSON.parse(line);
        const answer = { ok: true };
        try {
            if (step.exit) {
                answer.text = stdoutText();
                reply(answer);
                break;
            } else if (step.move !== undefined) {
                const w = ci.width(), h = ci.height();
                ci.sendMouseMotion((step.move[0] + 0.25) / (w - 1), (step.move[1] + 0.25) / (h - 1));
            } else if (step.button !== undefined) {
                ci.sendMouseButton(step.button, step.down);
            } else if (step.key !== undefined) {
                ci.sendKeyEvent(step.key, step.down);
            } else if (step.sleep !== undefined) {
                await sleep(step.sleep);
            } else if (step.stdout !== undefined) {
                answer.text = stdoutText();
            } else if (step.screen !== undefined || step.png !== undefined) {
                const image = await withTimeout(ci.screenshot(), 10000, "screenshot");
                answer.width = image.width;
                answer.height = image.height;
                const rgba = Buffer.from(image.data.buffer, image.data.byteOffset, image.data.byteLength);
                if (step.screen !== undefined) fs.writeFileSync(step.screen, rgba);
                if (step.png !== undefined) {
                    const png = new PNG({ width: image.width, height: image.height });
                    rgba.copy(png.data);
                    for (let i = 3; i < png.data.length; i += 4) png.data[i] = 255;
                    fs.writeFileSync(step.png, PNG.sync.write(png));
                }
            } else if (step.read !== undefined) {
                // Reading a file that is not there never answers: look first.
                const names = fileNames(await withTimeout(ci.fsTree(), 10000, "file list"), "", []);
                const found = names.find((n) => n.toUpperCase() === step.read.toUpperCase());
                answer.found = found !== undefined;
                if (answer.found) {
                    const bytes = await withTimeout(ci.fsReadFile(found), 10000, "file read");
                    fs.writeFileSync(step.to, Buffer.from(bytes));
                }
            } else if (step.tree !== undefined) {
                answer.names = fileNames(await withTimeout(ci.fsTree(), 10000, "file list"), "", []);
            } else if (step.cpu !== undefined) {
                const before = process.cpuUsage();
                const start = process.hrtime.bigint();
                await sleep(step.cpu);
                const used = process.cpuUsage(before);
                answer.cpu_ms = (used.user + used.system) / 1000;
                answer.wall_ms = Number(process.hrtime.bigint() - start) / 1e6;
            } else if (step.watch !== undefined) {
                watch.points = step.watch;
                watch.frames = [];
            } else if (step.frames !== undefined) {
                answer.frames = watch.frames;
                watch.frames = [];
            } else if (step.stats !== undefined) {
                const stats = await withTimeout(ci.asyncifyStats(), 10000, "stats");
                const cpu = stats.cpuMetrics;
                answer.emulated_ms = cpu ? cpu.ticksDone.reduce((a, b) => a + b, 0) : null;
                answer.scheduled_ms = cpu ? cpu.ticksScheduled.reduce((a, b) => a + b, 0) : null;
                answer.frames = stats.messageFrame;
                answer.sleep_ms = stats.sleepTime;
                answer.raw = cpu;
            } else {
                throw new Error("unknown step");
            }
        } catch (e) {
            answer.ok = false;
            answer.error = String(e && e.stack ? e.stack : e);
        }
        answer.t = now();
        reply(answer);
    }
}

function reply(answer) { process.stdout.write(JSON.stringify(answer) + "\n"); }

async function main() {
    const job = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
    const init = [job.conf];
    for (const f of job.files || []) init.push({ path: f.path, contents: new Uint8Array(fs.readFileSync(f.from)) });
    let ci = null;
    let text = "";
    try {
        ci = await withTimeout(emulators.dosboxXJspiDirect(init), 20000, "start");
        ci.events().onStdout((t) => { text += t; });
        // The first frame shows that the machine runs.
        for (let i = 0; ci.width() === 0; ++i) {
            if (i > 200) throw new Error("no frame in 10 s");
            await sleep(50);
        }
    } catch (e) {
        reply({ ok: false, stage: "start", error: String(e && e.stack ? e.stack : e) });
        process.exit(0);
    }
    watchFrames(ci);
    reply({ ok: true, started: true, width: ci.width(), height: ci.height() });
    await serve(ci, () => text);
    // exit() can itself hang on a dead emulator: the process ends anyway.
    await Promise.race([ci.exit().catch(() => {}), sleep(2000)]);
    process.exit(0);
}

process.on("unhandledRejection", (e) => {
    reply({ ok: false, stage: "crash", error: String(e && e.stack ? e.stack : e) });
    process.exit(1);
});
process.on("uncaughtException", (e) => {
    reply({ ok: false, stage: "crash", error: String(e && e.stack ? e.stack : e) });
    process.exit(1);
});

main();
