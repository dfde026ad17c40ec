// The base folders a page may name, with the number it passes for each. This
// list is the one source: the page's path namespace is generated from these
// rows at build time (one row per line, in this exact form).
#pragma once

// X(number, name, variable)
#define QUARN_BASE_FOLDERS(X)                \
  X(1, AppCache, "$APPCACHE")                \
  X(2, AppConfig, "$APPCONFIG")              \
  X(3, AppData, "$APPDATA")                  \
  X(4, AppLocalData, "$APPLOCALDATA")        \
  X(5, AppLog, "$APPLOG")                    \
  X(6, Audio, "$AUDIO")                      \
  X(7, Cache, "$CACHE")                      \
  X(8, Config, "$CONFIG")                    \
  X(9, Data, "$DATA")                        \
  X(10, Desktop, "$DESKTOP")                 \
  X(11, Document, "$DOCUMENT")               \
  X(12, Download, "$DOWNLOAD")               \
  X(13, Exe, "$EXE")                         \
  X(14, Font, "$FONT")                       \
  X(15, Home, "$HOME")                       \
  X(16, LocalData, "$LOCALDATA")             \
  X(17, Log, "$LOG")                         \
  X(18, Picture, "$PICTURE")                 \
  X(19, Public, "$PUBLIC")                   \
  X(20, Resource, "$RESOURCE")               \
  X(21, Runtime, "$RUNTIME")                 \
  X(22, Temp, "$TEMP")                       \
  X(23, Template, "$TEMPLATE")               \
  X(24, Video, "$VIDEO")
