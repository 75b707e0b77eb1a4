// The elements the page's own world gave a click, press or release handler,
// as click-listeners.js names them: asked for by an event at the document,
// each named by an event dispatched at it, caught at the roots given (the
// document and the shadow roots the listing opened). The page can have any
// element named so; that only lists it.

function tamselListenedElements(roots) {
  const named = new Set();
  const catcher = (event) => {
    named.add(event.target);
    event.stopImmediatePropagation();
  };
  for (const root of roots) root.addEventListener('tamsel-click-handler', catcher, true);
  try {
    document.dispatchEvent(new CustomEvent('tamsel-click-handlers'));
  } finally {
    for (const root of roots) root.removeEventListener('tamsel-click-handler', catcher, true);
  }
  return named;
}
