// For the page's test: passes on what the speaker's worklet renders, in
// blocks, with the frame each block starts at.
class CaptureProcessor extends AudioWorkletProcessor {
  process(inputs) {
    const input = inputs[0][0];
    if (input) this.port.postMessage({ frame: currentFrame, samples: input.slice() });
    return true;
  }
}
registerProcessor('gourdfray-capture', CaptureProcessor);
