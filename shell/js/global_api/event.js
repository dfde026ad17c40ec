// Namespace piece "event" of the global API: application events between the
// windows of the program and the shell. listen/once resolve to a function that
// stops the listener; a handler receives {event, id, payload}. A listener
// hears every emit of its event, and emitTo aimed at its own window or web
// view (or at the `target` label it named).
(function (core) {
  'use strict';
  return {
    listen(event, handler, options) { return core.listen(event, handler, options); },
    once(event, handler, options) { return core.once(event, handler, options); },
    emit(event, payload) { return core.emit(event, payload); },
    emitTo(target, event, payload) { return core.emitTo(target, event, payload); },
  };
})
