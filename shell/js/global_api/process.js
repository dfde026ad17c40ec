// Namespace piece "process" of the global API: ending the program with an exit
// code, and starting it again (after an update was installed).
(function (core) {
  'use strict';
  return Object.freeze({
    exit: (code) => core.invoke('plugin:process|exit', { code: code === undefined ? 0 : code }),
    relaunch: () => core.invoke('plugin:process|restart', {}),
  });
})
