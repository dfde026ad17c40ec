// The shell plug-in's start script for top-level pages: a click on a link that
// opens in a new window ("_blank") with a web, mail or telephone address goes
// to the system's handler through "plugin:shell|open", not to the web view.
(function () {
  'use strict';
  const bridge = window.__quarn;
  if (!bridge) return;

  // Taken before any page script runs, so a page cannot swap them underneath us.
  const invoke = bridge.invoke;
  const apply = Reflect.apply;
  const getter = (type, name) => Object.getOwnPropertyDescriptor(type.prototype, name).get;
  const readyState = getter(Document, 'readyState');
  const bodyOf = getter(Document, 'body');
  const targetOf = getter(Event, 'target');
  const parentOf = getter(Node, 'parentNode');
  const localNameOf = getter(Element, 'localName');
  const hrefOf = getter(HTMLAnchorElement, 'href');
  const linkTargetOf = getter(HTMLAnchorElement, 'target');
  const listen = EventTarget.prototype.addEventListener;
  const preventDefault = Event.prototype.preventDefault;
  const startsWith = String.prototype.startsWith;
  const then = Promise.prototype.then;
  const ElementType = Element;
  const AnchorType = HTMLAnchorElement;
  const schemes = ['http://', 'https://', 'mailto:', 'tel:'];
  const ignore = () => {};

  function anchorOf(node) {
    for (; node; node = apply(parentOf, node, [])) {
      if (node instanceof ElementType && apply(localNameOf, node, []) === 'a') return node;
    }
    return null;
  }

  function opensOutside(address) {
    for (let i = 0; i < schemes.length; i++) {
      if (apply(startsWith, address, [schemes[i]])) return true;
    }
    return false;
  }

  function onClick(event) {
    const anchor = anchorOf(apply(targetOf, event, []));
    if (!(anchor instanceof AnchorType)) return;
    const address = apply(hrefOf, anchor, []);
    if (!address || !opensOutside(address) || apply(linkTargetOf, anchor, []) !== '_blank') return;
    apply(then, invoke('plugin:shell|open', { path: address }), [ignore, ignore]);
    apply(preventDefault, event, []);
  }

  function start() {
    const body = apply(bodyOf, document, []);
    if (body) apply(listen, body, ['click', onClick]);
  }

  const state = apply(readyState, document, []);
  if (state === 'interactive' || state === 'complete') {
    start();
  } else {
    apply(listen, window, ['DOMContentLoaded', start, true]);
  }
})();
