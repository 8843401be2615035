# SPDX-License-Identifier: MIT
# Writes the page's service worker (cmake -P): the cache is named after the version and a digest of
# the files it keeps, so that a new build replaces the cache of an old one.
#   -DTEMPLATE=sw.js.in -DOUTPUT=sw.js -DWEB_DIR=... -DVERSION=... -DFILES=a:b:c
string(REPLACE ":" ";" FILES "${FILES}")
set(digests "")
foreach(name IN LISTS FILES)
  file(SHA256 ${WEB_DIR}/${name} digest)
  string(APPEND digests "${digest}")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING "${digest}" 0 12 digest)
set(SLOPE_WEB_CACHE "slope-${VERSION}-${digest}")
# The folder itself (./) is the page too.
set(SLOPE_WEB_FILES "'./'")
foreach(name IN LISTS FILES)
  string(APPEND SLOPE_WEB_FILES ", '${name}'")
endforeach()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
