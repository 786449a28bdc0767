#!/usr/bin/env bash
# A repository made by publish-update, checked by an independent TUF client (tuf-js): it must
# accept the metadata and the target. Exit 77 (skipped) without Node 20 or the npm packages.
# Arguments: the folder of publish-update, the folder of the tuf-js scripts.
set -euo pipefail
bin=$1
tufjs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/publish-update" init --repo "$work/repo" --key "$work/maker/key.json"
printf 'program' > "$work/taldor-0.17.0.tar.gz"
"$bin/publish-update" add --repo "$work/repo" --key "$work/maker/key.json" "$work/taldor-0.17.0.tar.gz"

case_dir=$work/cases/published
mkdir -p "$case_dir/step0"
cp -r "$work/repo/metadata" "$work/repo/targets" "$case_dir/step0/"
cp "$work/repo/metadata/1.root.json" "$case_dir/trusted_root.json"
printf '%s\n' '{"description": "made by publish-update", "attack": "none",' \
  '"target": "taldor-0.17.0.tar.gz", "steps": [{"dir": "step0", "expect": "accept"}]}' > "$case_dir/case.json"

set +e
node "$tufjs/verify_with_tufjs.mjs" "$work/cases"
status=$?
set -e
exit $status
