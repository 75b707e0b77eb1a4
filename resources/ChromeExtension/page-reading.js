// The readable text of the page: its visible text nodes in document order, at
// most 12,000 characters, with the title and address; null without a body.
// The in-app browser and the extension run this same text; it is run at the
// start of a function body or as a script of its own.
function tamselReadPage() {
  if (!document.body) return null;
  const skipped = 'script,style,template,noscript,textarea,input,select,[contenteditable],[hidden],[aria-hidden="true"]';
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  let budget = 12000;
  const pieces = [];
  while (budget > 0) {
    const node = walker.nextNode();
    if (!node) break;
    const text = node.nodeValue.trim();
    if (!text) continue;
    const parent = node.parentElement;
    if (!parent || parent.closest(skipped)) continue;
    if (parent.getClientRects().length === 0) continue;
    const style = getComputedStyle(parent);
    if (style.visibility !== 'visible' || style.opacity === '0') continue;
    let veiled = false;
    for (let el = parent.parentElement; el && el !== document.body; el = el.parentElement) {
      const above = getComputedStyle(el);
      if (above.opacity === '0' || above.contentVisibility === 'hidden') { veiled = true; break; }
    }
    if (veiled) continue;
    const kept = text.slice(0, budget);
    pieces.push(kept);
    budget -= kept.length + 1;
  }
  return {title: document.title.slice(0, 200), address: location.href, body: pieces.join('\n')};
}
