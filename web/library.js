// The page's side of the game's waits and outputs (see main.cpp). The page
// (page.js) hands its object to the module as Module.page; the waits go
// through Asyncify, so the game's code stays the blocking code it is.
mergeInto(LibraryManager.library, {
  gourdfray_page_wait_key: function() {
    return Asyncify.handleSleep(function(wakeUp) { Module.page.waitKey(wakeUp); });
  },
  gourdfray_page_now_ms: function() { return Module.page.nowMs(); },
  gourdfray_page_sleep_until: function(ms, changed) {
    return Asyncify.handleSleep(function(wakeUp) { Module.page.sleepUntil(ms, changed, wakeUp); });
  },
  gourdfray_page_time_of_day: function() { return Module.page.timeOfDay(); },
  gourdfray_page_waiting: function(kind) { Module.page.waiting(kind); },
  gourdfray_page_before_scroll: function() {
    return Asyncify.handleSleep(function(wakeUp) { Module.page.beforeScroll(wakeUp); });
  },
  gourdfray_page_bell: function() { Module.page.bell(); },
  gourdfray_page_sound_setting: function(level, muted, volume, title) {
    Module.page.soundSetting(level, muted, volume, UTF8ToString(title));
  },
  gourdfray_page_play: function(kind, frequencyHz, lengthCounts, startTicks, nowTicks) {
    Module.page.play(kind, frequencyHz, lengthCounts, startTicks, nowTicks);
  },
  gourdfray_page_silence: function(atTicks, nowTicks) { Module.page.silence(atTicks, nowTicks); },
  gourdfray_page_speak: function(lines) { Module.page.speak(UTF8ToString(lines)); },
  gourdfray_page_ended: function(status, message) {
    Module.page.ended(status, UTF8ToString(message));
  },
});
