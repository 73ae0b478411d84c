/*
 * The page's half of the web layer, run before the program's own script
 * (Emscripten's --pre-js). It holds what only JavaScript can reach: the
 * canvas and its scale, the browser's full screen, the sound device (Web
 * Audio), the short sleeps of rest, the start of the program (after a click
 * where the browser holds the sound until one), its printed output and its
 * end, the files that the page gives the program (named in the address,
 * chosen in the file picker or dropped on the page), and the touch
 * controls.
 *
 * What the tests read is kept in Module.rtsim: the presentations and their
 * times, the samples handed to Web Audio, the program's end.
 *
 * Depends on the page's elements (page.html.in) and Emscripten's runtime.
 */
Module.rtsim = (function () {
  'use strict';

  const SAMPLE_RATE = 44100;
  const element = id => document.getElementById(id);
  const canvas = element('canvas');
  const screenBox = element('screen');
  const cover = element('cover');
  const output = element('output');
  const status = element('status');
  const page = {
    // Presentations (each release of the screen) and their times on the
    // page's clock, in ms from the start of the navigation; and the times
    // of those that changed the canvas.
    presentations: 0,
    presentationTimes: [],
    changeTimes: [],
    // Every mode opened: [width, height, full screen].
    modes: [],
    started: false,
    ended: null,  // the program's exit status once it ended
  };

  // ---- Printed output ----------------------------------------------------

  function print(text, kind) {
    if (!output) return;
    const line = document.createElement('span');
    line.className = kind;
    line.textContent = text + '\n';
    output.appendChild(line);
  }
  Module.print = text => { console.log(text); print(text, 'out'); };
  Module.printErr = text => { console.warn(text); print(text, 'err'); };

  function say(text) { if (status) status.textContent = text; }

  page.setTitle = title => {
    document.title = title;
    const heading = element('title');
    if (heading) heading.textContent = title;
  };

  // ---- Sleeping ------------------------------------------------------------

  // The program's rest: back after the time. A sleep shorter than the 4 ms
  // to which the browser holds back a chain of timers comes back through a
  // message rather than straight from the timer; a longer one (a frame's
  // wait) straight from it, one task of the page's and not two.
  const CLAMPED_MS = 4;
  const waking = new MessageChannel();
  const sleepers = [];
  waking.port1.onmessage = () => sleepers.shift()();
  page.sleep = ms => new Promise(resolve => {
    const wake = () => { sleepers.push(resolve); waking.port2.postMessage(0); };
    if (ms >= CLAMPED_MS) setTimeout(resolve, ms); else if (ms > 0) setTimeout(wake, ms); else wake();
  });

  // ---- The canvas and full screen ------------------------------------------

  // A desynchronized canvas goes to the display on its own, not through
  // the page's frames: a put costs no commit of the page's layers on its
  // thread and its compositor's, which took more than the program itself.
  // A presentation's changed rows come in one put (the web layer's
  // display), so nothing half drawn is shown. Browsers that do not have it
  // draw as before.
  const drawing = canvas ? canvas.getContext('2d', {alpha: false, desynchronized: true}) : null;
  let mode = {width: 0, height: 0, fullScreen: false};

  page.showRows = (pixels, width, height, top, end) => {
    if (!drawing) return;
    const rows = new Uint8ClampedArray(HEAPU8.buffer, pixels + top * width * 4, (end - top) * width * 4);
    drawing.putImageData(new ImageData(rows, width, end - top), 0, top);
  };

  // ---- Captures (F6) ----------------------------------------------------------

  // A capture's file name, as the desktop names it: the program, the date
  // and the time.
  page.captureName = extension => {
    const d = new Date(), two = n => String(n).padStart(2, '0');
    const program = location.pathname.replace(/^.*\//, '').replace(/\.html$/, '') || 'rtsim';
    return lastName[extension] = program + '-' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) +
      '-' + two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds()) + '.' + extension;
  };
  // The names of the files offered, for the tests; the name last made for
  // each kind of file.
  page.downloads = [];
  const lastName = {};
  function offer(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    page.downloads.push(name);
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }
  // A screenshot: the picture's RGBA pixels, a PNG by the browser's encoder.
  page.offerPicture = (pixels, width, height, name) => {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    const rows = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4).slice();
    picture.getContext('2d').putImageData(new ImageData(rows, width, height), 0, 0);
    picture.toBlob(blob => offer(blob, name), 'image/png');
  };

  // A recording (F8): gifenc's frames, the palette the first one's colour
  // table, the GIF offered when it ends; a note shows meanwhile.
  let recording = null;
  const recordingNote = element('recording');
  page.beginRecording = colours => {
    if (typeof gifenc === 'undefined') return 0;
    const rgb = HEAPU8.subarray(colours, colours + 256 * 3);
    const palette = [];
    for (let i = 0; i < 256; i++) palette.push([rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]]);
    recording = {encoder: gifenc.GIFEncoder(), palette, first: true, name: lastName.gif};
    if (recordingNote) recordingNote.hidden = false;
    return 1;
  };
  page.recordFrame = (pixels, width, height, centis) => {
    const index = HEAPU8.slice(pixels, pixels + width * height);
    recording.encoder.writeFrame(index, width, height, {
      palette: recording.first ? recording.palette : undefined, delay: centis * 10, repeat: 0});
    recording.first = false;
  };
  page.endRecording = () => {
    recording.encoder.finish();
    offer(new Blob([recording.encoder.bytes()], {type: 'image/gif'}), recording.name);
    recording = null;
    if (recordingNote) recordingNote.hidden = true;
  };

  // The times of the last half hour or so are kept.
  const KEPT_TIMES = 100000;
  function note(times, t) {
    times.push(t);
    if (times.length > 2 * KEPT_TIMES) times.splice(0, times.length - KEPT_TIMES);
  }
  page.presented = changed => {
    const t = performance.now();
    page.presentations++;
    note(page.presentationTimes, t);
    if (changed) note(page.changeTimes, t);
  };

  // The canvas is the mode's own size, and the browser scales it (the
  // page's style keeps every pixel a sharp square). In a window it fills
  // the picture's box, 640 x 480 (the library's 320 x 240 window at 2 x 2),
  // or the page's width on a narrower screen; in full screen the largest
  // whole multiple that fits the screen's pixels, centred.
  function layout() {
    if (!canvas || !mode.width) return;
    const fit = screenBox.clientWidth / mode.width;
    let width = mode.width * fit, height = mode.height * fit;
    if (document.fullscreenElement === screenBox) {
      const ratio = window.devicePixelRatio || 1;
      const scale = Math.max(1, Math.floor(Math.min(screenBox.clientWidth * ratio / mode.width,
                                                    screenBox.clientHeight * ratio / mode.height)));
      width = mode.width * scale / ratio;
      height = mode.height * scale / ratio;
    }
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
  }
  window.addEventListener('resize', layout);

  // The mode's kind and size, from set_gfx_mode; 0 when the page cannot
  // have a full screen.
  page.openMode = (width, height, fullScreen) => {
    if (fullScreen && !(screenBox && document.fullscreenEnabled)) return 0;
    mode = {width: width, height: height, fullScreen: !!fullScreen};
    page.modes.push([width, height, !!fullScreen]);
    if (canvas) {
      canvas.width = width;
      canvas.height = height;
    }
    if (fullScreen && document.fullscreenElement !== screenBox) {
      // Where the browser refuses (no key or click came just before), the
      // library is asked to go back to the window.
      screenBox.requestFullscreen().catch(() => {
        say('The browser refused the full screen: press Alt+Enter or the button again.');
        askDisplaySwitch();
      });
    } else if (!fullScreen && document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    }
    layout();
    return 1;
  };

  // The page's full-screen button, and the browser leaving full screen by
  // itself (Esc, a refused request), ask the library for its display switch
  // on a path of their own, not as keys: the program's key matrix shows only
  // the keys that the player pressed. The switch comes at the next frame
  // boundary.
  function askDisplaySwitch() {
    if (page.started && page.ended === null) Module.___rt_AskDisplaySwitch();
  }
  const fullScreenButton = element('fullscreen');
  if (fullScreenButton) fullScreenButton.addEventListener('click', askDisplaySwitch);

  document.addEventListener('fullscreenchange', () => {
    const left = document.fullscreenElement !== screenBox;
    if (left && mode.fullScreen) askDisplaySwitch();
    layout();
  });

  // ---- The sound device ----------------------------------------------------

  // An AudioWorklet plays the samples that the page posts to it, in order,
  // and reports how many it missed (had none to play) when that grows, at
  // most every 4 quanta (a message wakes the page's thread; the page also
  // works out the misses from the audio clock). Asked to, it sends back the
  // first samples it played from its queue, so that a test can see them as
  // Web Audio got them; and, for the latency benchmark, the audio frame of
  // each sound's start: the first sample that steps by more than
  // ONSET_STEP after at least ONSET_QUIET frames without such a step (the
  // tones are square waves, the chip's silence a steady level, the fades
  // below far smoother).
  //
  // A stream that has held one level for a while (silence) rests Web Audio:
  // its threads run whenever a context runs, even on silence, and cost more
  // than a silent program. The worklet plays out what it holds, fades the
  // level to nothing and says so, and the page suspends the context, keeping
  // the stream's pace on its own clock and dropping the same level handed
  // meanwhile. The first other sample wakes it: the context resumes, the
  // worklet first plays the level for what is left of the time the dropped
  // samples would have played (so the sound comes as late as it would
  // have from a running context and the resume's time), then the sound,
  // the level faded in from nothing under it. Each fade is a raised cosine
  // of FADE samples: no step in what is heard either way.
  const DEVICE = `
    const FADE = 1024;
    const ease = k => 0.5 + 0.5 * Math.cos(Math.PI * k / FADE);  // 1 at 0, 0 at FADE
    class RtsimDevice extends AudioWorkletProcessor {
      constructor(options) {
        super();
        this.queue = [];
        this.offset = 0;
        this.played = 0;
        this.missed = 0;
        this.missedTold = 0;
        this.quanta = 0;
        this.open = true;
        this.echo = options.processorOptions.echo;
        this.echoed = [];
        this.onsets = options.processorOptions.onsets ? [] : null;
        this.quiet = 0;        // samples put out since the last step of an onset's size
        this.last = 0;         // the last sample put out
        this.resting = false;  // fading out or faded, once the queue is played
        this.fadeOut = 0;      // samples of the fade out put out
        this.level = 0;        // the level faded out
        this.lift = 0;         // the offset faded in under the samples after a wake
        this.lifted = FADE;    // samples of that fade put out
        this.silence = 0;      // samples of the level to play before the queue after a wake
        this.port.onmessage = e => {
          const m = e.data;
          if (m === 'close') this.open = false;
          else if (m.rest !== undefined) this.rest(m.rest);
          else if (m.wake !== undefined) this.wake(m.wake, m.level);
          else this.queue.push(m);
        };
      }
      rest(level) {
        this.resting = true;
        this.level = level;
        this.fadeOut = 0;
      }
      wake(silence, level) {
        this.resting = false;
        this.silence = silence;
        this.level = level;
        // What comes first is the level: lifted under it from where the
        // output stands now.
        this.lift = this.last - level;
        this.lifted = 0;
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        let i = 0;
        if (this.silence > 0) {
          const n = Math.min(out.length, this.silence);
          out.fill(this.level, 0, n);
          this.silence -= n;
          i = n;
        }
        while (i < out.length && this.queue.length) {
          const chunk = this.queue[0];
          const n = Math.min(out.length - i, chunk.length - this.offset);
          out.set(chunk.subarray(this.offset, this.offset + n), i);
          if (this.played < this.echo) this.echoed.push(chunk.slice(this.offset, this.offset + Math.min(n, this.echo - this.played)));
          i += n;
          this.offset += n;
          this.played += n;
          if (this.offset === chunk.length) { this.queue.shift(); this.offset = 0; }
        }
        let step = 0;
        if (i < out.length && this.resting) {
          // The fade out, then nothing; no miss while resting.
          for (; i < out.length && this.fadeOut < FADE; i++, this.fadeOut++) {
            out[i] = this.level * ease(this.fadeOut);
            step = Math.max(step, Math.abs(out[i] - (i ? out[i - 1] : this.last)));
          }
          out.fill(0, i);
          if (this.fadeOut === FADE) { this.fadeOut++; this.told = ['rested', step]; }
          i = out.length;
        }
        if (i < out.length) { out.fill(0, i); this.missed += out.length - i; }
        // After a wake: the step where the output joins what it put out
        // before, which is the sound's own onset at most.
        if (this.lifted === 0) this.told = ['woke', Math.abs(out[0] + this.lift - this.last)];
        for (let k = 0; k < out.length && this.lifted < FADE; k++, this.lifted++) out[k] += this.lift * ease(this.lifted);
        if (this.onsets) {
          for (let k = 0; k < out.length; k++) {
            const stepped = Math.abs(out[k] - this.last) > ONSET_STEP;
            this.last = out[k];
            if (!stepped) { this.quiet++; continue; }
            if (this.quiet >= ONSET_QUIET) this.onsets.push(currentFrame + k);
            this.quiet = 0;
          }
        }
        this.last = out[out.length - 1];
        if (this.told) {
          this.port.postMessage(this.told);
          this.told = null;
        }
        const onsets = this.onsets && this.onsets.length;
        if (++this.quanta % 4 === 0 && (this.missed !== this.missedTold || this.echoed.length || onsets)) {
          this.port.postMessage([this.missed, this.echoed, onsets ? this.onsets : []]);
          this.missedTold = this.missed;
          this.echoed = [];
          if (onsets) this.onsets = [];
        }
        return this.open;
      }
    }
    const ONSET_STEP = 0.02, ONSET_QUIET = 1323;
    registerProcessor('rtsim-device', RtsimDevice);`;

  // The device holds at least this many samples (46 ms), or two buffers of
  // the stream: enough to play on from one frame's refill to the next.
  const DEVICE_SAMPLES = 2048;
  // One level handed for this long rests Web Audio: longer than a program's
  // start-up (75 frames) and a tune's pauses.
  const QUIET_SAMPLES = 4 * SAMPLE_RATE;

  const audio = page.audio = {
    context: null,
    ready: Promise.resolve(false),
    // What the device was handed and what it missed, since it opened.
    handed: 0,
    missed: 0,
    // The buffer length of every stream made, in order.
    streams: [],
    recording: null,  // the samples handed to Web Audio, as handed, once asked for
    recordLimit: 0,
    // Web Audio's rests: how many; the page's time of each wake (the
    // first buffer handed that was not the level); and for each fade out
    // the largest step between two samples put out, for each wake the
    // step where the output joined what it put out before.
    rests: 0,
    wakes: [],
    restSteps: [],
    wakeSteps: [],
  };
  let device = null, openedAt = 0;
  // The level handed last, and how many samples of it in a row.
  let level = -1, quiet = 0;
  // While Web Audio rests: since when on the page's clock, what the device
  // had played by then, the level, and once woken the samples waiting for
  // the context to run again.
  let rest = null;

  try {
    audio.context = new AudioContext({sampleRate: SAMPLE_RATE, latencyHint: 'interactive'});
    const url = URL.createObjectURL(new Blob([DEVICE], {type: 'application/javascript'}));
    audio.ready = audio.context.audioWorklet.addModule(url).then(() => true, () => false);
  } catch (e) {
    audio.context = null;
  }

  // What the device played since it opened: by the audio clock, or while
  // resting by the page's.
  function framesPlayed() {
    if (rest && rest.waking) return rest.woken;
    if (rest) return rest.played + Math.floor((performance.now() - rest.since) * SAMPLE_RATE / 1000);
    return Math.round(audio.context.currentTime * SAMPLE_RATE) - openedAt;
  }

  audio.open = () => {
    if (!audio.context || !audio.workletLoaded || audio.context.sampleRate !== SAMPLE_RATE) return 0;
    if (rest) {
      rest = null;
      audio.context.resume();
    }
    level = -1;
    quiet = 0;
    device = new AudioWorkletNode(audio.context, 'rtsim-device', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
      processorOptions: {echo: audio.recording && !audio.played ? audio.recordLimit : 0, onsets: !!audio.onsets}});
    if (audio.recording && !audio.played) audio.played = [];
    const played = audio.played, opened = device;
    device.port.onmessage = e => {
      if (e.data[0] === 'rested') {
        audio.restSteps.push(e.data[1]);
        // Suspended only if nothing woke the device meanwhile.
        if (rest && !rest.waking && device === opened) audio.context.suspend();
        return;
      }
      if (e.data[0] === 'woke') {
        audio.wakeSteps.push(e.data[1]);
        return;
      }
      audio.missed = Math.max(audio.missed, e.data[0]);
      for (const chunk of e.data[1]) played.push(chunk);
      if (audio.onsets) for (const frame of e.data[2]) audio.onsets.push(heardAt(frame));
    };
    device.connect(audio.context.destination);
    openedAt = Math.round(audio.context.currentTime * SAMPLE_RATE);
    audio.handed = 0;
    audio.missed = 0;
    return 1;
  };

  audio.close = () => {
    if (!device) return;
    device.port.postMessage('close');
    device.disconnect();
    device = null;
    if (rest) {
      rest = null;
      audio.context.resume();
    }
  };

  // Whether a buffer of len samples fits: what the device holds now is
  // what it was handed less what it played (the times it had nothing to
  // play are not taken from what it holds). The worklet tells its misses
  // late, and a device that ran dry (at its start, or while the page did
  // not run the program) would so seem to hold less than it does and be
  // handed too much: the audio clock beyond all it was handed is known at
  // once to be missed.
  audio.room = len => {
    if (!device) return 0;
    const played = framesPlayed();
    audio.missed = Math.max(audio.missed, played - audio.handed);
    const holding = audio.handed + audio.missed - played;
    return holding + len <= Math.max(DEVICE_SAMPLES, 2 * len) ? 1 : 0;
  };

  function beginRest(gain) {
    rest = {since: performance.now(), played: framesPlayed(), level, gain, waking: false, waiting: []};
    audio.rests++;
    device.port.postMessage({rest: (level - 32768) / 32768 * gain});
  }

  // The first sample that is not the level wakes the device; the samples
  // wait for the context to run again, and then follow what is left of
  // the level's time. Nothing plays while the context resumes: the
  // device's clock stands still meanwhile, so that it holds as much as
  // before the rest once it runs (taking the resume's time from the
  // silence instead would leave it holding that much less for good).
  function wake() {
    rest.woken = framesPlayed();
    rest.waking = true;
    const woken = rest, opened = device;
    audio.context.resume().then(() => {
      if (rest !== woken || device !== opened) return;
      const waiting = woken.waiting.reduce((n, chunk) => n + chunk.length, 0);
      const left = Math.max(0, audio.handed + audio.missed - framesPlayed() - waiting);
      rest = null;
      openedAt = Math.round(audio.context.currentTime * SAMPLE_RATE);
      audio.handed = left + waiting;
      audio.missed = 0;
      device.port.postMessage({wake: left, level: (woken.level - 32768) / 32768 * woken.gain});
      for (const chunk of woken.waiting) device.port.postMessage(chunk, [chunk.buffer]);
    });
  }

  // Unsigned 16-bit samples, 0x8000 the middle, at the stream's volume.
  audio.play = (samples, count, gain) => {
    if (!device) return;
    const from = HEAPU16.subarray(samples >> 1, (samples >> 1) + count);
    audio.handed += count;
    if (audio.recording && audio.recorded < audio.recordLimit) {
      audio.recording.push(from.slice(0, Math.min(count, audio.recordLimit - audio.recorded)));
      audio.recorded += Math.min(count, audio.recordLimit - audio.recorded);
    }
    // The samples of the level at the buffer's end.
    const last = from[count - 1];
    let same = count - 1;
    while (same > 0 && from[same - 1] === last) same--;
    const whole = same === 0 && last === level;
    quiet = whole ? quiet + count : count - same;
    level = last;
    if (rest && !rest.waking && whole) return;
    const out = new Float32Array(count);
    for (let i = 0; i < count; i++) out[i] = (from[i] - 32768) / 32768 * gain;
    if (rest) {
      rest.waiting.push(out);
      if (!rest.waking) {
        audio.wakes.push(performance.now());
        wake();
      }
      return;
    }
    device.port.postMessage(out, [out.buffer]);
    if (quiet >= QUIET_SAMPLES && audio.context.state === 'running') beginRest(gain);
  };

  // Keeps up to `limit` of the samples handed to Web Audio from now on.
  audio.record = limit => {
    audio.recording = [];
    audio.recorded = 0;
    audio.recordLimit = limit;
  };

  // What was kept, in base64: the samples handed to Web Audio as handed
  // (little-endian unsigned 16-bit), or as the first device played them
  // (little-endian 32-bit floats).
  function base64(chunks) {
    let text = '';
    for (const chunk of chunks || []) {
      const bytes = new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
      for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return btoa(text);
  }
  audio.recorded64 = () => base64(audio.recording);
  audio.played64 = () => base64(audio.played);

  // A test asks, before the page loads, for the samples to be kept from the
  // start.
  if (window.rtsimRecordSamples) audio.record(window.rtsimRecordSamples);

  // The latency benchmark asks, before the page loads, for the sounds'
  // starts: each as [the moment it is heard, the moment the page learnt
  // of it], on the page's clock (performance.now). An audio frame is heard
  // when the output's timestamp says that frame leaves the device, which
  // counts the output's latency as the browser knows it.
  function heardAt(frame) {
    const stamp = audio.context.getOutputTimestamp();
    const told = performance.now();
    return [stamp.performanceTime + (frame / SAMPLE_RATE - stamp.contextTime) * 1000, told];
  }
  audio.onsets = window.rtsimProbeOnsets ? [] : null;

  // ---- Files ---------------------------------------------------------------

  // No file a program is given comes near this (a PSG file of a whole day
  // is a few MB): a larger one is refused before it is read.
  const MOST_FILE_BYTES = 64 << 20;
  let fileCount = 0;

  // A file of the page's, in a folder of its own so that two of one name
  // stay apart; its path.
  function keep(name, bytes) {
    const folder = '/files/' + (++fileCount);
    FS.mkdirTree(folder);
    const path = folder + '/' + name.replace(/[\/\\]/g, '_');
    FS.writeFile(path, bytes);
    return path;
  }

  // A file the page could not give, and why, on the page.
  function refuse(name, why) {
    const text = name + ': ' + why;
    say(text);
    print(text, 'err');
  }

  // The page's copy of each file still in its file system, by the file's
  // name, size and time: the same file given again is given the same copy.
  // A program that refuses a file removes the copy (rtsim-play does), so
  // that the page keeps only the files in its list.
  const copies = new Map();
  function copyOf(file) {
    const same = file.name + '\n' + file.size + '\n' + file.lastModified;
    const path = copies.get(same);
    if (path && FS.analyzePath(path).exists) return Promise.resolve(path);
    copies.delete(same);
    if (file.size > MOST_FILE_BYTES) {
      refuse(file.name, 'refused: larger than 64 MB');
      return Promise.resolve(null);
    }
    return file.arrayBuffer().then(data => {
      const kept = keep(file.name, new Uint8Array(data));
      copies.set(same, kept);
      return kept;
    }, error => {
      // A folder, or a file that went away since it was chosen.
      refuse(file.name, 'cannot be read (' + error.name + ')');
      return null;
    });
  }

  // Files chosen or dropped while the program runs: kept, and handed over
  // as dropped files in turn; while the program has many waiting already,
  // the rest wait here.
  const giving = [];
  // Straight to the library's function, not through ccall: while the
  // program sleeps, ccall would take the call for one that went to sleep
  // and take over what the end of main resolves.
  function dropFile(path) {
    const size = lengthBytesUTF8(path) + 1;
    const text = _malloc(size);
    stringToUTF8(path, text, size);
    const taken = Module._rtSim_DropFile(text);
    _free(text);
    return taken;
  }
  function handOver() {
    while (giving.length && page.ended === null) {
      if (!dropFile(giving[0])) {
        setTimeout(handOver, 100);
        return;
      }
      giving.shift();
    }
  }
  // Each file of a batch on its own: one that cannot be had is skipped,
  // the others join in their order.
  function give(files) {
    if (!page.started || page.ended !== null) return;
    Promise.all(Array.from(files, copyOf)).then(paths => {
      const idle = !giving.length;
      giving.push(...paths.filter(path => path));
      if (idle) handOver();
    });
  }

  // Only a page whose program takes files shows the picker; a file dropped
  // on any page stays on it (the browser would leave the page to show it).
  const picker = element('file');
  const takesFiles = picker && !element('files').hidden;
  if (takesFiles) picker.addEventListener('change', () => { give(picker.files); picker.value = ''; });
  document.addEventListener('dragover', e => { e.preventDefault(); });
  document.addEventListener('drop', e => {
    e.preventDefault();
    if (takesFiles && e.dataTransfer) give(e.dataTransfer.files);
  });

  // Files named in the page's address (?file=URL, any number of times) are
  // fetched first and given to the program in place of its own arguments.
  // One that is not there (or names no file: a folder, "..") is answered
  // on the page and left out; with none left the program has its own.
  function fetchNamed(url) {
    let name = '';
    try {
      name = decodeURIComponent(url.split('?')[0].split('/').pop());
    } catch (e) {
      // a malformed name names no file
    }
    const noFile = () => { refuse(url, 'no such file'); return null; };
    if (!name || name === '.' || name === '..') return Promise.resolve(noFile());
    return fetch(url).then(response => {
      if (response.status === 404) return noFile();
      if (!response.ok) {
        refuse(url, 'cannot be fetched (' + response.status + ' ' + response.statusText + ')');
        return null;
      }
      return response.arrayBuffer().then(data => keep(name, new Uint8Array(data)));
    }, error => {
      refuse(url, 'cannot be fetched (' + error.message + ')');
      return null;
    });
  }
  function fetchNamedFiles() {
    const urls = new URLSearchParams(location.search).getAll('file');
    return Promise.all(urls.map(fetchNamed)).then(paths => paths.filter(path => path));
  }

  // The page's buttons give the focus back at once: a key pressed for the
  // program must not also press the button.
  for (const button of document.querySelectorAll('#controls button')) {
    button.addEventListener('click', () => button.blur());
  }

  // ---- Touch controls --------------------------------------------------------

  // On a touch screen (a coarse pointer), or with ?touch in the address, the
  // page shows a d-pad and buttons under the picture, each holding one key
  // of the matrix (data-rtsim-key, its RT_KEY_ name without the prefix)
  // while a finger is on it. The page's build may choose the keys
  // (Module.touchKeys); the arrows go on the d-pad, the rest are buttons.
  // Only fingers that come down on the controls' area count; a finger that
  // slides from one control to another moves its press, and one that slides
  // off every control lets its key go. A key is held while any finger holds
  // it, and lifting the last finger lets every key go.
  const TOUCH_KEYS = ['UP', 'DOWN', 'LEFT', 'RIGHT', 'SPACE', 'LCONTROL', 'ENTER'];
  const ARROWS = {UP: '\u25B2', DOWN: '\u25BC', LEFT: '\u25C0', RIGHT: '\u25B6'};
  const LABELS = {LCONTROL: 'CTRL', RCONTROL: 'CTRL', LSHIFT: 'SHIFT', RSHIFT: 'SHIFT', ESC: 'ESC'};
  const touchBox = element('touch');
  const wantsTouch = (window.matchMedia && matchMedia('(pointer: coarse)').matches) ||
                     new URLSearchParams(location.search).has('touch');
  page.touch = {shown: false, held: {}};

  function touchKey(name, down) {
    if (!runtimeReady) return;
    const size = lengthBytesUTF8(name) + 1;
    const text = _malloc(size);
    stringToUTF8(name, text, size);
    Module._web_TouchKey(text, down ? 1 : 0);
    _free(text);
  }

  function setUpTouch() {
    if (!touchBox || !wantsTouch) return;
    const dpad = element('dpad'), buttons = element('buttons');
    for (const name of Module.touchKeys || TOUCH_KEYS) {
      const control = document.createElement('div');
      control.dataset.rtsimKey = name;
      control.textContent = ARROWS[name] || LABELS[name] || name;
      (ARROWS[name] ? dpad : buttons).appendChild(control);
    }
    touchBox.hidden = false;
    page.touch.shown = true;
    // The controls go into the full screen with the picture, and back under
    // it after.
    const home = touchBox.nextSibling;
    document.addEventListener('fullscreenchange', () => {
      if (document.fullscreenElement === screenBox) screenBox.appendChild(touchBox);
      else if (touchBox.parentNode === screenBox) home.parentNode.insertBefore(touchBox, home);
    });

    const fingers = new Map();  // a touch's identifier -> the control it holds (or null)
    const held = page.touch.held;  // a key's name -> how many fingers hold it
    function take(control) {
      if (!control) return;
      const name = control.dataset.rtsimKey;
      held[name] = (held[name] || 0) + 1;
      if (held[name] === 1) {
        control.classList.add('down');
        touchKey(name, true);
      }
    }
    function leave(control) {
      if (!control) return;
      const name = control.dataset.rtsimKey;
      if (--held[name] > 0) return;
      delete held[name];
      control.classList.remove('down');
      touchKey(name, false);
    }
    function controlAt(touch) {
      const under = document.elementFromPoint(touch.clientX, touch.clientY);
      const control = under && under.closest('[data-rtsim-key]');
      return control && touchBox.contains(control) ? control : null;
    }
    touchBox.addEventListener('touchstart', e => {
      e.preventDefault();  // no scroll, zoom or mouse click made of it
      for (const touch of e.changedTouches) {
        const control = controlAt(touch);
        fingers.set(touch.identifier, control);
        take(control);
      }
    }, {passive: false});
    touchBox.addEventListener('touchmove', e => {
      e.preventDefault();
      for (const touch of e.changedTouches) {
        if (!fingers.has(touch.identifier)) continue;
        const was = fingers.get(touch.identifier), now = controlAt(touch);
        if (now === was) continue;
        fingers.set(touch.identifier, now);
        take(now);
        leave(was);
      }
    }, {passive: false});
    const lift = e => {
      e.preventDefault();
      for (const touch of e.changedTouches) {
        if (!fingers.has(touch.identifier)) continue;
        leave(fingers.get(touch.identifier));
        fingers.delete(touch.identifier);
      }
      if (e.touches.length === 0) letAllGo();
    };
    function letAllGo() {
      for (const control of fingers.values()) leave(control);
      fingers.clear();
    }
    touchBox.addEventListener('touchend', lift, {passive: false});
    touchBox.addEventListener('touchcancel', lift, {passive: false});
    // The page losing the focus lets every key go (the web layer's keyboard
    // does so for the program): so do the fingers, until they come down again.
    window.addEventListener('blur', letAllGo);
    document.addEventListener('visibilitychange', () => { if (document.hidden) letAllGo(); });
  }
  setUpTouch();

  // ---- Start and end -------------------------------------------------------

  let runtimeReady = false, wanted = false;
  const programArguments = Module.arguments || [];
  Module.noInitialRun = true;

  function run() {
    if (page.started || !runtimeReady || !wanted) return;
    page.started = true;
    if (cover) cover.hidden = true;
    say('Running.');
    Promise.all([audio.ready, fetchNamedFiles()]).then(([loaded, paths]) => {
      audio.workletLoaded = loaded;
      runMain(paths.length ? paths : programArguments);
    }).catch(error => { say('Cannot start: ' + error.message); print(error.message, 'err'); });
  }

  // main, with its arguments, run so that its return ends the program as
  // exit does (main sleeps, through Asyncify, and returns long after it was
  // called).
  function runMain(args) {
    const all = [thisProgram].concat(args);
    const argv = _malloc(4 * (all.length + 1));
    all.forEach((text, i) => {
      const size = lengthBytesUTF8(text) + 1;
      const at = _malloc(size);
      stringToUTF8(text, at, size);
      HEAP32[(argv >> 2) + i] = at;
    });
    HEAP32[(argv >> 2) + all.length] = 0;
    Promise.resolve(ccall('main', 'number', ['number', 'number'], [all.length, argv], {async: true}))
      .then(code => {
        if (page.ended !== null) return;
        try {
          exit(code);
        } catch (e) {
          if (!(e instanceof ExitStatus)) throw e;  // how exit ends the runtime
        }
      });
  }

  Module.onRuntimeInitialized = () => { runtimeReady = true; run(); };

  // A browser that holds the sound until the person does something gets a
  // click or a key first; one that lets it play starts at once.
  function startWhenAllowed() {
    const context = audio.context;
    if (!context || context.state === 'running') {
      wanted = true;
      run();
      return;
    }
    if (cover) cover.hidden = false;
    say('Click the picture or press a key to start.');
    const begin = () => {
      window.removeEventListener('keydown', begin, true);
      if (cover) cover.removeEventListener('click', begin);
      context.resume();
      wanted = true;
      run();
    };
    window.addEventListener('keydown', begin, true);
    if (cover) cover.addEventListener('click', begin);
  }
  startWhenAllowed();

  function ended(text, code) {
    page.ended = code;
    audio.close();
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    say(text);
    if (screenBox) screenBox.classList.add('ended');
    const notice = element('ended');
    if (notice) {
      notice.textContent = text;
      notice.hidden = false;
    }
  }
  Module.onExit = code => ended('The program has ended (status ' + code + ').', code);
  Module.onAbort = what => ended('The program stopped on an error: ' + what, -1);

  return page;
})();
