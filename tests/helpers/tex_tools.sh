# Sourced by the shell tests that run TeX, METAFONT and a DVI driver.

# need_tex TOOL... -- FILE...: returns when every TOOL is on PATH and
# kpsewhich finds every FILE (ENGINE:FILE looks for a file of that engine,
# as tex:tex.fmt); otherwise says what is missing and which Debian packages
# hold it, and exits 77, the status of a skipped test, or 1 when
# QUILLMARK_NEED_TEX=1 (CI sets it) makes the lack a failure.
need_tex() {
  local item in_files=0 reason
  local tools=() files=() missing=()
  for item in "$@"; do
    if [ "$item" = -- ]; then
      in_files=1
    elif [ "$in_files" = 0 ]; then
      tools+=("$item")
    else
      files+=("$item")
    fi
  done
  for item in "${tools[@]}"; do
    command -v "$item" >/dev/null || missing+=("$item")
  done
  # Without the tools kpsewhich may be missing too: the files are looked
  # for only when they are all there.
  if [ ${#missing[@]} -eq 0 ]; then
    for item in "${files[@]}"; do
      case $item in
      *:*) kpsewhich -engine="${item%%:*}" "${item#*:}" >/dev/null || missing+=("${item#*:}") ;;
      *) kpsewhich "$item" >/dev/null || missing+=("$item") ;;
      esac
    done
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  reason="missing here: $(printf '%s, ' "${missing[@]}" | sed 's/, $//')"
  reason="$reason (Debian's texlive-binaries and texlive-base; tools/deps.sh --tex installs them)"
  if [ "${QUILLMARK_NEED_TEX:-0}" = 1 ]; then
    echo "FAIL: $reason"
    exit 1
  fi
  echo "$reason"
  exit 77
}
