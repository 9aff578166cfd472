// The page around the program: it starts one run of the module per model, feeds it the
// browser's mouse and keys, runs frames for a time budget in every animation callback, draws
// video memory through the colour table into the canvas, and shows what the program prints.
// It never renders anything itself and never changes the program's memory except through the
// module's input calls.
(function () {
    'use strict';

    const screenWidth = 320;
    const screenHeight = 200;
    // Frames per animation callback run until this much time has gone, so the frame rate is
    // the renderer's and the display's refresh only paces the drawing of the canvas.
    const frameBudgetMs = 12;
    const keyEscape = 27;
    const modelPath = '/rad.3d';

    // DOS scan codes of the keys that reach the program as 0 followed by the code. The
    // keypad's keys with Num Lock off report these names too.
    const extendedKeys = {
        ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d,
        Home: 0x47, End: 0x4f, PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
        F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42,
        F9: 0x43, F10: 0x44, F11: 0x85, F12: 0x86,
    };

    // The characters the program reads for one key press, or none. While the pointer is
    // held, the browser keeps Escape for itself, so the key left of 1 stands in for it.
    function dosCharacters(event, pointerHeld) {
        const key = event.key;
        if (pointerHeld && event.code === 'Backquote')
            return [keyEscape];
        switch (key) {
        case 'Escape': return [keyEscape];
        case 'Enter': return [13];
        case 'Backspace': return [8];
        case 'Tab': return [9];
        default: break;
        }
        if (event.metaKey)
            return [];
        if (event.ctrlKey && !event.altKey) {
            const letter = key.length === 1 ? key.toLowerCase() : '';
            if (letter >= 'a' && letter <= 'z')
                return [letter.charCodeAt(0) - 0x60];
            return [];
        }
        if (Object.prototype.hasOwnProperty.call(extendedKeys, key))
            return [0, extendedKeys[key]];
        // A printable character; only Latin-1 ones have a byte the program could read.
        // Alt alone makes a shortcut, Ctrl with Alt is AltGr and still types.
        if (event.altKey && !event.ctrlKey)
            return [];
        const codePoint = key.codePointAt(0);
        if (codePoint !== undefined && String.fromCodePoint(codePoint) === key &&
            codePoint >= 32 && codePoint < 256 && codePoint !== 127)
            return [codePoint];
        return [];
    }

    // What the program prints, shown as a terminal shows progress lines: after a carriage
    // return the next characters replace the line (a shorter count leaves no digits behind).
    class Terminal {
        constructor(element) {
            this.element = element;
            this.lines = [''];
            this.returned = false;
            this.pending = false;
        }
        clear() {
            this.lines = [''];
            this.returned = false;
            this.show();
        }
        writeByte(byte) {
            const last = this.lines.length - 1;
            if (byte === 10) {
                this.lines.push('');
                this.returned = false;
            } else if (byte === 13) {
                this.returned = true;
            } else {
                if (this.returned)
                    this.lines[last] = '';
                this.returned = false;
                this.lines[last] += String.fromCharCode(byte);
            }
            this.schedule();
        }
        // Ends a line that carriage returns left open, so what follows starts on its own.
        finishLine() {
            if (this.lines[this.lines.length - 1] !== '')
                this.writeByte(10);
        }
        writeText(text) {
            for (const character of text)
                this.writeByte(character.charCodeAt(0) < 256 ? character.charCodeAt(0) : 63);
        }
        text() {
            return this.lines.join('\n');
        }
        // Many bytes arrive at once; the panel is redrawn once for them.
        schedule() {
            if (this.pending)
                return;
            this.pending = true;
            queueMicrotask(() => {
                this.pending = false;
                this.show();
            });
        }
        show() {
            this.element.textContent = this.text();
            this.element.scrollTop = this.element.scrollHeight;
        }
    }

    // The 6-bit colour table widened to 8 bits (0 stays 0, 63 becomes 255) as canvas pixels.
    const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    function canvasColours(heap, table) {
        const colours = new Uint32Array(256);
        for (let entry = 0; entry < 256; ++entry) {
            const widen = (c) => (c << 2) | (c >> 4);
            const r = widen(heap[table + entry * 3]);
            const g = widen(heap[table + entry * 3 + 1]);
            const b = widen(heap[table + entry * 3 + 2]);
            colours[entry] = littleEndian ? (0xff000000 | (b << 16) | (g << 8) | r) >>> 0
                                          : ((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;
        }
        return colours;
    }

    // Fresh instance of the module for one run: its own memory, the model as rad.3d in the
    // current folder, and every byte the program writes to standard output or error sent to
    // `output`. Resolves to the module, or rejects when the module itself cannot be loaded.
    function createProgram(modelBytes, output) {
        return createRad({
            preRun: [(module) => {
                module.FS.init(null, (byte) => { if (byte !== null) output(byte); },
                               (byte) => { if (byte !== null) output(byte); });
                module.FS.writeFile(modelPath, modelBytes);
            }],
            print: () => {},
            printErr: () => {},
        });
    }

    // The exit status a module call ended with, when the program called exit().
    function exitStatus(error) {
        return error && error.name === 'ExitStatus' ? error.status : null;
    }

    // Copies one frame's 64,000 palette indices and the colour table out of the module.
    function captureFrame(module) {
        const heap = module.HEAPU8;
        const video = module._web_video_memory();
        const table = module._web_colour_table();
        return {
            pixels: heap.slice(video, video + screenWidth * screenHeight),
            palette: heap.slice(table, table + 256 * 3),
        };
    }

    function base64(bytes) {
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
    }

    function fromBase64(text) {
        const binary = atob(text);
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; ++i)
            bytes[i] = binary.charCodeAt(i);
        return bytes;
    }

    // Ticks per frame as an exact fraction of whole numbers, from a decimal such as "1" or
    // "0.5", as rad-headless's --ticks-per-frame takes it.
    function ticksFraction(text) {
        const match = /^(\d{0,9})(?:\.(\d{0,9}))?$/.exec(String(text));
        if (!match || (match[1] === '' && (match[2] || '') === ''))
            return null;
        const fraction = match[2] || '';
        return { numerator: Number((match[1] || '0') + fraction), denominator: 10 ** fraction.length };
    }

    function describe(error) {
        const text = error && error.message ? error.message : String(error);
        // A page opened as a file cannot fetch its own module or model.
        return location.protocol === 'file:'
            ? `${text}; open the page through a web server (scripts/serve-web serves it)` : text;
    }

    function startPage() {
        const canvas = document.getElementById('screen');
        const stage = document.getElementById('stage');
        const stopButton = document.getElementById('stop');
        const fileInput = document.getElementById('model-file');
        const aspect = document.getElementById('aspect');
        const rate = document.getElementById('rate');
        const terminal = new Terminal(document.getElementById('panel'));
        const context = canvas.getContext('2d', { alpha: false });
        const image = context.createImageData(screenWidth, screenHeight);
        const imagePixels = new Uint32Array(image.data.buffer);

        // The one run the page shows: its module, whether frames still run, and its rate.
        let run = null;
        let pointerHeld = false;
        let unlockedAt = -Infinity;
        let motionX = 0;
        let motionY = 0;

        function clearScreen() {
            imagePixels.fill(littleEndian ? 0xff000000 : 0x000000ff);
            context.putImageData(image, 0, 0);
        }

        function drawScreen(module) {
            const heap = module.HEAPU8;
            const video = module._web_video_memory();
            const colours = canvasColours(heap, module._web_colour_table());
            for (let i = 0; i < screenWidth * screenHeight; ++i)
                imagePixels[i] = colours[heap[video + i]];
            context.putImageData(image, 0, 0);
        }

        function showRate(now) {
            if (!run || !run.running)
                return;
            const frames = run.module._web_frame_count();
            if (now - run.rateSince >= 1000) {
                const perSecond = (frames - run.rateFrames) * 1000 / (now - run.rateSince);
                rate.textContent = `${perSecond.toFixed(0)} frames a second`;
                run.rateSince = now;
                run.rateFrames = frames;
            }
        }

        function endRun(thisRun, message) {
            thisRun.running = false;
            if (run === thisRun) {
                if (message)
                    terminal.writeText(message);
                stopButton.disabled = true;
                rate.textContent = '';
                if (document.pointerLockElement === canvas)
                    document.exitPointerLock();
            }
        }

        // A module call that ended the program: exit() or a trap. Says why in the panel.
        function failRun(thisRun, error) {
            const status = exitStatus(error);
            if (status !== null)
                endRun(thisRun, `\n[the program ended with exit status ${status}]\n`);
            else
                endRun(thisRun, `\n[the program stopped: ${describe(error)}]\n`);
        }

        function finishRun(thisRun) {
            let status;
            try {
                status = thisRun.module._rad_stop();
            } catch (error) {
                failRun(thisRun, error);
                return;
            }
            drawScreen(thisRun.module);
            endRun(thisRun, `\n[run ended, exit status ${status}: reload the page or choose a file to run again]\n`);
        }

        function animate() {
            const thisRun = run;
            if (!thisRun || !thisRun.running)
                return;
            const module = thisRun.module;
            const start = performance.now();
            try {
                let escaped = false;
                do {
                    escaped = module._rad_frame() !== 0;
                } while (!escaped && performance.now() - start < frameBudgetMs);
                if (escaped) {
                    finishRun(thisRun);
                    return;
                }
            } catch (error) {
                failRun(thisRun, error);
                return;
            }
            drawScreen(module);
            showRate(performance.now());
            requestAnimationFrame(animate);
        }

        // Starts a run of the program on the model; `held` (for the test hook) keeps its
        // frames from running until radTest.step asks for them. Resolves once it has started
        // or failed, with the exit status of a failed start or 0.
        async function startRun(modelBytes, name, held = false) {
            if (run)
                run.running = false;
            const thisRun = { module: null, running: false, held, rateSince: 0, rateFrames: 0,
                              typed: [] };
            run = thisRun;
            terminal.clear();
            clearScreen();
            rate.textContent = '';
            stopButton.disabled = true;
            terminal.writeText(`model: ${name} (${modelBytes.length} bytes)\n`);
            let module;
            try {
                module = await createProgram(modelBytes, (byte) => {
                    if (run === thisRun)
                        terminal.writeByte(byte);
                });
            } catch (error) {
                terminal.writeText(`[the program could not be loaded: ${describe(error)}]\n`);
                return null;
            }
            if (run !== thisRun)
                return null;
            thisRun.module = module;
            let status;
            try {
                status = module._rad_start();
            } catch (error) {
                failRun(thisRun, error);
                return exitStatus(error);
            }
            if (status !== 0) {
                endRun(thisRun, `[${name} could not be shown: exit status ${status}]\n`);
                return status;
            }
            // The screen switched to graphics: the load messages stay, and the report will
            // start on a line of its own.
            terminal.finishLine();
            thisRun.running = true;
            thisRun.rateSince = performance.now();
            thisRun.rateFrames = module._web_frame_count();
            stopButton.disabled = false;
            if (!held)
                requestAnimationFrame(animate);
            return 0;
        }

        async function startFile(file) {
            let bytes;
            try {
                bytes = new Uint8Array(await file.arrayBuffer());
            } catch (error) {
                terminal.clear();
                terminal.writeText(`[cannot read ${file.name}: ${describe(error)}]\n`);
                return;
            }
            await startRun(bytes, file.name);
        }

        async function startDefault(held = false) {
            let bytes;
            try {
                const response = await fetch('rad.3d');
                if (!response.ok)
                    throw new Error(`the server answered ${response.status} ${response.statusText}`);
                bytes = new Uint8Array(await response.arrayBuffer());
            } catch (error) {
                terminal.clear();
                terminal.writeText(`[cannot fetch the shipped model rad.3d: ${describe(error)}]\n`);
                return null;
            }
            return startRun(bytes, 'rad.3d (the shipped model)', held);
        }

        function typeCharacters(codes) {
            if (!run || !run.running)
                return;
            for (const code of codes)
                run.module._web_key(code);
            // The last characters typed, for the test hook's state().
            run.typed.push(...codes);
            run.typed.splice(0, Math.max(0, run.typed.length - 256));
        }

        // Full screen keeps the pointer held if it was; the picture keeps its shape.
        function toggleFullscreen() {
            if (document.fullscreenElement)
                document.exitFullscreen();
            else if (stage.requestFullscreen)
                stage.requestFullscreen().catch(() => {});
        }

        stopButton.addEventListener('click', () => typeCharacters([keyEscape]));
        document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
        fileInput.addEventListener('change', () => {
            if (fileInput.files.length > 0)
                startFile(fileInput.files[0]);
        });
        aspect.addEventListener('change', () => {
            canvas.classList.toggle('aspect-4-3', aspect.value === '4-3');
        });

        // Drag and drop of one file onto the picture.
        stage.addEventListener('dragover', (event) => {
            event.preventDefault();
            stage.classList.add('dropping');
        });
        stage.addEventListener('dragleave', () => stage.classList.remove('dropping'));
        stage.addEventListener('drop', (event) => {
            event.preventDefault();
            stage.classList.remove('dropping');
            const files = event.dataTransfer ? event.dataTransfer.files : null;
            if (files && files.length > 0)
                startFile(files[0]);
        });

        // The pointer is held after a click on the picture; only then do motion and buttons
        // reach the program, as the window's do only while it has the focus.
        canvas.addEventListener('click', () => {
            canvas.focus();
            if (!pointerHeld && canvas.requestPointerLock)
                canvas.requestPointerLock();
        });
        canvas.addEventListener('contextmenu', (event) => event.preventDefault());
        document.addEventListener('pointerlockchange', () => {
            pointerHeld = document.pointerLockElement === canvas;
            if (!pointerHeld) {
                unlockedAt = performance.now();
                motionX = 0;
                motionY = 0;
                if (run && run.running)
                    run.module._web_mouse_buttons(0);
            }
        });
        document.addEventListener('mousemove', (event) => {
            if (!pointerHeld || !run || !run.running)
                return;
            // Motion can come in fractions of a pixel; the remainder waits for the next event.
            motionX += event.movementX;
            motionY += event.movementY;
            const dx = Math.trunc(motionX);
            const dy = Math.trunc(motionY);
            motionX -= dx;
            motionY -= dy;
            if (dx !== 0 || dy !== 0)
                run.module._web_mouse_move(dx, dy);
        });
        const buttonsChanged = (event) => {
            if (pointerHeld && run && run.running)
                run.module._web_mouse_buttons(event.buttons & 7);
        };
        document.addEventListener('mousedown', buttonsChanged);
        document.addEventListener('mouseup', buttonsChanged);

        document.addEventListener('keydown', (event) => {
            if (!run || !run.running || (!pointerHeld && document.activeElement !== canvas))
                return;
            if (event.altKey && event.key === 'Enter') {
                event.preventDefault();
                toggleFullscreen();
                return;
            }
            // The Escape that just gave the pointer back belongs to the browser.
            if (event.key === 'Escape' && (pointerHeld || performance.now() - unlockedAt < 250))
                return;
            const codes = dosCharacters(event, pointerHeld);
            if (codes.length === 0)
                return;
            event.preventDefault();
            typeCharacters(codes);
        });

        // The test hook: one run on the model given, with rad-headless's input script and its
        // --frames and --ticks-per-frame (none: the page clock), every frame run at once
        // without animation callbacks. Returns every `every`-th frame (indices and colour
        // table, base64), what the program printed, its exit status and the milliseconds the
        // frames took, or the script's refusal.
        window.radTest = {
            run: async function (options) {
                if (run)
                    run.running = false;
                run = null;
                const bytes = fromBase64(options.model);
                const printed = [];
                const module = await createProgram(bytes, (byte) => printed.push(byte));
                const result = { frames: [], status: null, output: '' };
                const outputText = () => String.fromCharCode.apply(null, printed);
                if (options.ticksPerFrame !== null && options.ticksPerFrame !== undefined) {
                    const fraction = ticksFraction(options.ticksPerFrame);
                    if (fraction === null ||
                        module._web_fix_ticks(fraction.numerator, fraction.denominator) === 0) {
                        result.error = `bad ticks per frame '${options.ticksPerFrame}'`;
                        return result;
                    }
                }
                const scriptText = options.script || '';
                const scriptBytes = new TextEncoder().encode(scriptText);
                const scriptAddress = module._malloc(scriptBytes.length + 1);
                module.HEAPU8.set(scriptBytes, scriptAddress);
                module.HEAPU8[scriptAddress + scriptBytes.length] = 0;
                const accepted = module._web_input_script(scriptAddress, options.frames || 0);
                module._free(scriptAddress);
                if (accepted === 0) {
                    result.error = outputText();
                    return result;
                }
                const every = options.every || 1;
                try {
                    result.status = module._rad_start();
                    if (result.status === 0) {
                        let escaped = false;
                        const start = performance.now();
                        while (!escaped) {
                            escaped = module._rad_frame() !== 0;
                            const number = module._web_frame_count();
                            if (number % every === 0) {
                                const frame = captureFrame(module);
                                result.frames.push({ number, pixels: base64(frame.pixels),
                                                     palette: base64(frame.palette) });
                            }
                        }
                        result.frameMs = performance.now() - start;
                        result.status = module._rad_stop();
                    }
                } catch (error) {
                    const status = exitStatus(error);
                    if (status === null)
                        throw error;
                    result.status = status;
                }
                result.output = outputText();
                return result;
            },
            // A run of the shipped model whose frames wait for step(); resolves to its start
            // status. Input from the browser reaches it as it reaches any run.
            startHeld: () => startDefault(true),
            // Runs `count` frames of the held run, draws the last on the canvas and returns it
            // (number, indices and colour table), or {ended, status} once Escape ended the run.
            step: (count) => {
                const thisRun = run;
                if (!thisRun || !thisRun.running)
                    return { ended: true };
                for (let i = 0; i < count; ++i) {
                    if (thisRun.module._rad_frame() !== 0) {
                        finishRun(thisRun);
                        return { ended: true, frames: thisRun.module._web_frame_count() };
                    }
                }
                drawScreen(thisRun.module);
                const frame = captureFrame(thisRun.module);
                return { number: thisRun.module._web_frame_count(), pixels: base64(frame.pixels),
                         palette: base64(frame.palette) };
            },
            // Whether frames run, how many have been shown, whether the pointer is held and
            // the last characters the page typed for the program.
            state: () => ({ running: !!(run && run.running),
                            frames: run && run.module ? run.module._web_frame_count() : 0,
                            pointerHeld, typed: run ? run.typed.slice() : [] }),
            // What the panel shows, as text.
            panelText: () => terminal.text(),
        };

        clearScreen();
        stopButton.disabled = true;
        startDefault();
    }

    if (document.readyState === 'loading')
        document.addEventListener('DOMContentLoaded', startPage);
    else
        startPage();
})();
