// The page's first entry. The document's static frame (in index.html) is painted as soon as the
// document has loaded; the page's code and styles are fetched only then, so the first paint waits
// for neither.
function start() {
  void import('./main');
}

if (document.readyState === 'complete') start();
else window.addEventListener('load', start, { once: true });
