// The speaker on the audio thread: the schedule's records, as the game
// queued them, rendered by the game's own square renderer (speaker.wasm)
// a fixed latency behind the game's clock. While nothing sounds the
// renderer is moved to follow the clock again, so the audio clock's drift
// from the page's never builds up; while anything sounds it runs on
// untouched, so records that follow each other join on the exact sample.
const ticksPerSecond = 1193180;
const rendererRate = 48000;

const sampleAt = (ticks) => Math.floor(ticks * rendererRate / ticksPerSecond);

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { wasm, level, latencyMs } = options.processorOptions;
    const module = new WebAssembly.Module(wasm);
    // The module asks for nothing it uses; whatever it imports fails loudly.
    const imports = {};
    for (const entry of WebAssembly.Module.imports(module)) {
      imports[entry.module] ??= {};
      imports[entry.module][entry.name] = entry.kind === 'function'
        ? () => { throw new Error(`speaker.wasm called ${entry.module}.${entry.name}`); }
        : undefined;
    }
    this.wasm = new WebAssembly.Instance(module, imports).exports;
    if (this.wasm._initialize) this.wasm._initialize();
    // Rendered at full volume, played at the level the sound keys set.
    this.wasm.speaker_open(100);
    this.silent = true;  // the last block rendered was all zeros
    this.gain = level / 100 / 32768;
    this.latencySamples = Math.round(latencyMs * rendererRate / 1000);
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    for (const m of message) {
      if (m.type === 'play') {
        // Nothing sounding yet: the renderer may follow the clock, placing
        // the game's present a latency ahead of the next frame out.
        if (this.wasm.speaker_quiet()) {
          const at = sampleAt(m.now) - this.latencySamples;
          if (at !== this.wasm.speaker_next_sample()) this.wasm.speaker_move_to(at);
        }
        this.wasm.speaker_add(m.kind, m.frequencyHz, m.lengthCounts, m.start);
      } else if (m.type === 'silence') {
        this.wasm.speaker_silence(m.at);
      } else if (m.type === 'reset') {
        // A new game: a new schedule on a clock from 0.
        this.wasm.speaker_open(100);
      } else if (m.type === 'level') {
        this.gain = m.level / 100 / 32768;
      } else if (m.type === 'report') {
        // Records that came after their first sample was due: heard late.
        this.port.postMessage({ lateRecords: this.wasm.speaker_late_records() });
      }
    }
  }

  process(inputs, outputs) {
    // Nothing to sound and the last edge's ripple gone: the output stays the
    // zeros it comes as, and the renderer is moved to the clock at the next
    // record anyway.
    if (this.silent && this.wasm.speaker_quiet()) return true;
    const out = outputs[0][0];
    const pointer = this.wasm.speaker_render(out.length);
    const samples = new Int16Array(this.wasm.memory.buffer, pointer, out.length);
    let any = 0;
    for (let i = 0; i < out.length; ++i) { out[i] = samples[i] * this.gain; any |= samples[i]; }
    this.silent = any === 0;
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
    return true;
  }
}

registerProcessor('gourdfray-speaker', SpeakerProcessor);
