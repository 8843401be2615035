# SPDX-License-Identifier: MIT
# Writes the page's service worker (cmake -P): the cache is named after the version and a digest of
# the files it keeps, so that a new build replaces the cache of an old one.
#   -DTEMPLATE=sw.js.in -DOUTPUT=sw.js -DWEB_DIR=... -DVERSION=... -DFILES=a:b:c
# Each file goes with its digest, which the worker checks what it keeps against.
string(REPLACE ":" ";" FILES "${FILES}")
set(digests "")
set(SLOPE_WEB_FILES "")
foreach(name IN LISTS FILES)
  file(SHA256 ${WEB_DIR}/${name} file_digest)
  string(APPEND digests "${file_digest}")
  if(SLOPE_WEB_FILES)
    string(APPEND SLOPE_WEB_FILES ",")
  endif()
  string(APPEND SLOPE_WEB_FILES "\n  '${name}': '${file_digest}'")
endforeach()
string(APPEND SLOPE_WEB_FILES "\n")
string(SHA256 digest "${digests}")
string(SUBSTRING "${digest}" 0 12 digest)
set(SLOPE_WEB_CACHE "slope-${VERSION}-${digest}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
