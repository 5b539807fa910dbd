#!/bin/bash
# Checks that every file of src/<folder>/ includes only headers its layer may see:
# those under the layer's include root that CMake made (<build>/layers/<folder>/,
# links to the folder itself and the folders below it). The compiler alone would
# miss a header that no file of its own layer includes.
#   tools/check-layers.sh SOURCE_DIR LAYER_ROOTS
set -eu
source_dir=${1:?source folder}
roots=${2:?folder of the include roots of the layers}
status=0
for root in "$roots"/*/; do
  layer=$(basename "$root")
  for file in "$source_dir/src/$layer"/*.h "$source_dir/src/$layer"/*.cpp; do
    [ -e "$file" ] || continue
    for folder in $(grep -o '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]*/' "$file" | sed 's|.*"||; s|/$||' | sort -u); do
      if [ -d "$source_dir/src/$folder" ] && [ ! -e "$root/$folder" ]; then
        echo "ostrel layers: $file includes $folder/, a layer that $layer may not use" >&2
        status=1
      fi
    done
  done
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
