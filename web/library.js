// JavaScript the show's page build links in (emcc --js-library).
mergeInto(LibraryManager.library, {
  // SDL 2.26's Web Audio code calls these, but its library does not pull them in.
  web_audio_support__deps: ["$autoResumeAudioContext", "$dynCall"],
  web_audio_support: function () {},
});
