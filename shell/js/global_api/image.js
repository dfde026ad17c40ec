// Namespace piece "image" of the global API: images the shell holds for the
// page as handles, which menus and tray icons take as icons. `Image.new` takes
// RGBA pixels with their width and height, `Image.fromBytes` the bytes of an
// image file (PNG, JPEG, GIF, BMP, ICO, TIFF), `Image.fromPath` a file within
// the file-system scope; `rgba()` gives the pixels as a Uint8Array, `size()`
// {width, height}; `close()` lets the shell forget the image.
(function (core) {
  'use strict';
  const freeze = Object.freeze;
  const from = Array.from;
  const isView = ArrayBuffer.isView;
  const Uint8ArrayType = Uint8Array;
  const ArrayBufferType = ArrayBuffer;
  const make = core.command('image', 'new');
  const fromBytes = core.command('image', 'from_bytes');
  const fromPath = core.command('image', 'from_path');
  const rgba = core.command('image', 'rgba');
  const size = core.command('image', 'size');

  class Image extends core.Resource {
    static async new(pixels, width, height) {
      const bytes = pixels instanceof ArrayBufferType ? new Uint8ArrayType(pixels) : pixels;
      return new Image(await core.invoke(make, { rgba: from(bytes), width, height }));
    }
    static async fromBytes(bytes) {
      // The file's bytes go as the call's whole payload.
      let payload = bytes;
      if (!(bytes instanceof ArrayBufferType) && !isView(bytes)) payload = new Uint8ArrayType(bytes);
      return new Image(await core.invoke(fromBytes, payload));
    }
    static async fromPath(path) { return new Image(await core.invoke(fromPath, { path })); }

    async rgba() { return new Uint8ArrayType(await core.invoke(rgba, { rid: this.rid })); }
    size() { return core.invoke(size, { rid: this.rid }); }
  }

  // The handle number of an icon given as an Image, a handle number or the
  // bytes of an image file; null for none.
  async function iconHandle(icon) {
    if (icon === null || icon === undefined) return null;
    if (icon instanceof Image) return icon.rid;
    if (typeof icon === 'number') return icon;
    return (await Image.fromBytes(icon)).rid;
  }

  freeze(Image.prototype);
  freeze(Image);
  return { Image, iconHandle };
})
