# bash completion for orvcap: the verbs, the global options and the options of the verb given,
# and the words some options and verbs take. What the tool offers is read from its own help texts,
# so that this file names no verb or option of its own.

# The verbs, as the tool's help lists them.
_orvcap_verbs() {
  "$1" --help 2>/dev/null | sed -n '/^verbs:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p'
}

# The options a help text describes: those on the lines that begin with an option.
_orvcap_options() {
  grep -E '^ +-' | grep -oE -- '(^| )(-o|--[a-z][a-z-]*)' | tr -d ' '
}

_orvcap() {
  local tool=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    --trace | --registry | --driver | --board | -o | --output | --script | --screenshot)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --input) mapfile -t COMPREPLY < <(compgen -W "composite svideo" -- "$cur"); return ;;
    --codec) mapfile -t COMPREPLY < <(compgen -W "rawvideo ffv1 h264 mpeg4" -- "$cur"); return ;;
    --pix-fmt) mapfile -t COMPREPLY < <(compgen -W "yuv420p yuv422p yuv444p" -- "$cur"); return ;;
    --format) mapfile -t COMPREPLY < <(compgen -W "avi nut matroska mp4 mov" -- "$cur"); return ;;
    --standard) mapfile -t COMPREPLY < <(compgen -W "pal ntsc auto" -- "$cur"); return ;;
    --source) mapfile -t COMPREPLY < <(compgen -W "composite= svideo=" -- "$cur"); return ;;
  esac
  local verbs verb="" i
  verbs=$(_orvcap_verbs "$tool")
  for ((i = 1; i < COMP_CWORD; i++)); do
    if grep -qx -- "${COMP_WORDS[i]}" <<<"$verbs"$'\n'help; then
      verb=${COMP_WORDS[i]}
      break
    fi
  done
  if [[ $cur == -* ]]; then
    local options
    options=$("$tool" --help 2>/dev/null | _orvcap_options)
    [[ -n $verb && $verb != help ]] && options+=$'\n'$("$tool" help "$verb" 2>/dev/null | _orvcap_options)
    mapfile -t COMPREPLY < <(compgen -W "$(sort -u <<<"$options")" -- "$cur")
    return
  fi
  case $verb in
    "") mapfile -t COMPREPLY < <(compgen -W "$verbs help" -- "$cur") ;;
    help) mapfile -t COMPREPLY < <(compgen -W "$verbs board" -- "$cur") ;;
    dialog) mapfile -t COMPREPLY < <(compgen -W "source format" -- "$cur") ;;
    settings)
      if [[ $prev == set ]]; then
        local names
        names=$("$tool" help settings 2>/dev/null | sed -n '/^settings:/,/^$/s/^  \([A-Za-z]*\) .*/\1/p')
        mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
      elif [[ $prev == settings ]]; then
        mapfile -t COMPREPLY < <(compgen -W "show set reset" -- "$cur")
      fi
      ;;
  esac
}
complete -F _orvcap orvcap
