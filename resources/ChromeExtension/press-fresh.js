// Run with press-guard.js at the start of every document that begins while
// the extension presses in some tab: such a document is newer than the press
// guard's arming, so it lets no press through at all until the extension
// says that it is in no tab being pressed (then it forgets the press).
{
  tamselArmPress(null, false, 10000);
  const fresh = self.tamselPressGuard.press;
  fresh.fresh = true;
  try {
    chrome.runtime.sendMessage({tamselFreshDocument: true}).then((answer) => {
      if (!(answer && answer.pressing) && self.tamselPressGuard.press === fresh) tamselEndPress();
    }, () => {});
  } catch (e) {
    // No worker to ask: the press ends on its own time.
  }
}
