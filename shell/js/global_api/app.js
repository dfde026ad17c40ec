// Namespace piece "app" of the global API: who the program is, the shell's own
// version, how this build is packaged, and listeners of application events.
(function (core) {
  'use strict';
  const freeze = Object.freeze;

  function command(name, args) { return core.invoke(core.command('app', name), args || {}); }

  // Listens for an application event; answers a function that stops listening.
  async function listen(event, handler) {
    const id = core.callback(handler);
    try {
      await command('register_listener', { event, handler: id });
    } catch (failure) {
      core.uncallback(id);
      throw failure;
    }
    return () => command('remove_listener', { event, handler: id }).finally(() => core.uncallback(id));
  }

  return freeze({
    getVersion: () => command('version'),
    getName: () => command('name'),
    getIdentifier: () => command('identifier'),
    getShellVersion: () => command('shell_version'),
    getBundleType: () => command('bundle_type'),
    defaultWindowIcon: () => command('default_window_icon'),
    listen,
  });
})
