// A page opened from a file may not fetch its own program (nor, in most browsers, load
// its own modules): say so, and how to serve it. A classic script, which a file may load.
(function () {
  "use strict";
  if (location.protocol !== "file:") return;
  var folder = decodeURIComponent(location.pathname.replace(/\/[^/]*$/, "")) || ".";
  var line = "This page was opened as a file, and the browser does not let such a page load the show.\n" +
    "Serve its folder and open the address instead:\n" +
    "python3 -m http.server 8000 --bind 127.0.0.1 --directory " + folder + "\n" +
    "then http://127.0.0.1:8000/";
  document.addEventListener("DOMContentLoaded", function () {
    document.getElementById("loading").style.display = "none";
    document.getElementById("again").style.display = "none";
    document.getElementById("console").textContent = line;
    document.getElementById("ended").style.display = "flex";
    document.getElementById("live").textContent = line;
    window.showFailed = line;
  });
})();
