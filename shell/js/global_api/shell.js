// Namespace piece "shell" of the global API: opening a web, mail or telephone
// address with the system's handler for it, or with one of the programs the
// shell plug-in names.
(function (core) {
  'use strict';
  return Object.freeze({
    open: (path, openWith) => core.invoke('plugin:shell|open', { path, with: openWith }),
  });
})
