// Records every script error and failed load in the page itself, where a test can read it.
window.addEventListener('error', function (e) {
  var root = document.documentElement;
  root.setAttribute('data-errors', (root.getAttribute('data-errors') || '') + (e.message || 'load error') + '\n');
}, true);
