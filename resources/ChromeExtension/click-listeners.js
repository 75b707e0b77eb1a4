// In the page's own world of every frame, from the start of its document:
// notes the elements the page gives a click, press or release handler (by
// addEventListener or an on… property), which the extension's world cannot
// see, and names them when the control listing asks (listened-elements.js).
// Nothing of the page's is changed but the wrapped functions, which behave as
// before; no global is left behind. A page can have any element named so:
// that only lists it, every press is still judged where it lands.

(() => {
  const apply = Reflect.apply;
  const add = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const isElement = (target) => target instanceof Element;
  const handlerTypes = Object.assign(Object.create(null), {click: 1, mousedown: 1, mouseup: 1, pointerdown: 1, pointerup: 1});
  const noted = new WeakSet();
  let refs = [];
  let limit = 2000;

  const note = (target) => {
    if (!isElement(target) || noted.has(target)) return;
    noted.add(target);
    refs.push(new WeakRef(target));
    // Elements the page dropped are let go of now and then.
    if (refs.length > limit) {
      refs = refs.filter((ref) => ref.deref() !== undefined);
      limit = Math.max(2000, refs.length * 2);
    }
  };

  EventTarget.prototype.addEventListener = new Proxy(add, {
    apply(target, self, args) {
      try {
        if (typeof args[0] === 'string' && handlerTypes[args[0]] && args[1]) note(self);
      } catch (e) {
        // the page's call goes on unnoted
      }
      return apply(target, self, args);
    },
  });

  for (const proto of [HTMLElement.prototype, SVGElement.prototype]) {
    for (const name of ['onclick', 'onmousedown', 'onmouseup', 'onpointerdown', 'onpointerup']) {
      const property = Object.getOwnPropertyDescriptor(proto, name);
      if (!property || typeof property.set !== 'function' || !property.configurable) continue;
      const set = new Proxy(property.set, {
        apply(target, self, args) {
          try {
            if (typeof args[0] === 'function') note(self);
          } catch (e) {
            // set unnoted
          }
          return apply(target, self, args);
        },
      });
      Object.defineProperty(proto, name, {get: property.get, set: set, enumerable: property.enumerable, configurable: true});
    }
  }

  // Each noted element still in the document is named by an event of its own, which stays in its tree.
  apply(add, document, ['tamsel-click-handlers', () => {
    refs = refs.filter((ref) => ref.deref() !== undefined);
    for (const ref of refs) {
      const el = ref.deref();
      if (el !== undefined && el.isConnected) apply(dispatch, el, [new CustomEvent('tamsel-click-handler')]);
    }
  }, true]);
})();
