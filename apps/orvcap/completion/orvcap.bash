# bash completion for orvcap: the verbs, the global options and the options of the verb given,
# and the words some options and verbs take. What the tool offers is read from its own help texts
# and listings, so that this file names no verb, option or word of the tool's where the tool tells
# them.

# The verbs, as the tool's help lists them.
_orvcap_verbs() {
  "$1" --help 2>/dev/null | sed -n '/^verbs:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p'
}

# The options a help text describes: those on the lines that begin with an option.
_orvcap_options() {
  grep -E '^ +-' | grep -oE -- '(^| )(-o|--[a-z][a-z-]*)' | tr -d ' '
}

# The words an option of the verb $2 takes, where its help writes them as `--OPTION a|b|c`.
_orvcap_option_words() {
  "$1" help "$2" 2>/dev/null | sed -n "s/^ *$3 \([a-z][a-z|]*\)  .*/\1/p" | head -n 1 | tr '|' ' '
}

# The sections `list` takes, from its usage line: `[inputs | standards | ...]`.
_orvcap_list_sections() {
  "$1" help list 2>/dev/null | sed -n '1s/^usage: [^[]*\[\([a-z |]*\)\].*/\1/p' | tr -d '|'
}

# The capture table's lines, as the driver lists them (list modes --json).
_orvcap_modes() {
  "$1" list modes --json 2>/dev/null | grep -oE '"mode": *[0-9]+' | grep -oE '[0-9]+$'
}

# The inputs and pictures a board source takes, from the board options' help:
# "INPUT composite or svideo; PICTURE bars, pattern or none;".
_orvcap_board_words() {
  "$1" help board 2>/dev/null | sed -n "s/.* $2 \([a-z, ]*\);.*/\1/p" | head -n 1 | sed 's/,/ /g; s/ or / /g'
}

# The words of a --source value so far ($2): the inputs, then INPUT=PICTURE, then a standard after
# a test picture, or a file's path after file:.
_orvcap_source_words() {
  local tool=$1 value=$2 input picture word
  if [[ $value != *=* ]]; then
    for input in $(_orvcap_board_words "$tool" INPUT); do echo "$input="; done
    return
  fi
  input=${value%%=*}
  picture=${value#*=}
  if [[ $picture == file:* ]]; then
    compgen -f -- "${picture#file:}" | while IFS= read -r word; do
      [[ -d $word ]] && word+=/
      echo "$input=file:$word"
    done
  elif [[ $picture == *:* ]]; then
    for word in $(_orvcap_option_words "$tool" capture --standard); do
      [[ $word != auto ]] && echo "$input=${picture%%:*}:$word"
    done
  else
    for word in $(_orvcap_board_words "$tool" PICTURE) file:; do echo "$input=$word"; done
  fi
}

# The lines of standard input that start with $1.
_orvcap_starting() {
  local line
  while IFS= read -r line; do
    [[ $line == "$1"* ]] && printf '%s\n' "$line"
  done
}

# The words before the cursor, split at blanks alone as the tool reads them (bash's own words
# split at = and : too, which the tool's values hold); the last is the word being completed.
_orvcap_line_words() {
  if [[ -n ${COMP_LINE-} ]]; then
    local line=${COMP_LINE:0:COMP_POINT}
    read -ra _orvcap_words <<<"$line"
    [[ -z $line || $line == *[[:blank:]] ]] && _orvcap_words+=("")
  else
    _orvcap_words=("${COMP_WORDS[@]:0:COMP_CWORD+1}")
  fi
}

# The candidates for the whole word $2, after the word $3, in the line whose verb is $4.
_orvcap_candidates() {
  local tool=$1 cur=$2 prev=$3 verb=$4 option value
  if [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    value=${cur#*=}
    _orvcap_candidates "$tool" "$value" "$option" "$verb" | sed "s|^|$option=|"
    return
  fi
  case $prev in
    --trace | --registry | --driver | --board | -o | --output | --script | --screenshot)
      compgen -f -- "$cur"
      return
      ;;
    --input | --standard)
      compgen -W "$(_orvcap_option_words "$tool" "${verb:-capture}" "$prev")" -- "$cur"
      return
      ;;
    --mode) compgen -W "$(_orvcap_modes "$tool")" -- "$cur"; return ;;
    --pix-fmt) compgen -W "yuv420p yuv422p yuv444p" -- "$cur"; return ;;
    --codec) compgen -W "rawvideo ffv1 h264 mpeg4" -- "$cur"; return ;;
    --format) compgen -W "avi nut matroska mp4 mov" -- "$cur"; return ;;
    --source) _orvcap_source_words "$tool" "$cur" | _orvcap_starting "$cur"; return ;;
  esac
  if [[ $cur == -* ]]; then
    local options
    options=$("$tool" --help 2>/dev/null | _orvcap_options)
    [[ -n $verb ]] && options+=$'\n'$("$tool" help "$verb" 2>/dev/null | _orvcap_options)
    compgen -W "$(sort -u <<<"$options")" -- "$cur"
    return
  fi
  local verbs
  verbs=$(_orvcap_verbs "$tool")
  case $verb in
    "") compgen -W "$verbs" -- "$cur" ;;
    help) compgen -W "$verbs board" -- "$cur" ;;
    dialog) compgen -W "source format" -- "$cur" ;;
    list) compgen -W "$(_orvcap_list_sections "$tool")" -- "$cur" ;;
    settings)
      if [[ $prev == set ]]; then
        compgen -W "$("$tool" help settings 2>/dev/null | sed -n '/^settings:/,/^$/s/^  \([A-Za-z]*\) .*/\1/p')" -- "$cur"
      elif [[ $prev == settings ]]; then
        compgen -W "show set reset" -- "$cur"
      fi
      ;;
  esac
}

_orvcap() {
  local _orvcap_words
  _orvcap_line_words
  local tool=${COMP_WORDS[0]} n=${#_orvcap_words[@]}
  local cur=${_orvcap_words[n - 1]} prev=""
  ((n > 1)) && prev=${_orvcap_words[n - 2]}
  local verbs verb="" i
  verbs=$(_orvcap_verbs "$tool")
  for ((i = 1; i < n - 1; i++)); do
    if grep -qx -- "${_orvcap_words[i]}" <<<"$verbs"; then
      verb=${_orvcap_words[i]}
      break
    fi
  done
  # Bash puts a candidate in the place of its own word, the part of the word after the last
  # character that splits its words (= and : among them).
  local own=$cur
  [[ -n ${COMP_WORDBREAKS-} ]] && own=${cur##*["$COMP_WORDBREAKS"]}
  local before=${cur:0:${#cur}-${#own}} candidate
  COMPREPLY=()
  while IFS= read -r candidate; do
    [[ -n $candidate ]] && COMPREPLY+=("${candidate#"$before"}")
  done < <(_orvcap_candidates "$tool" "$cur" "$prev" "$verb")
  # A value still being written (INPUT=, file:, a folder) takes no space after it.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[=:/] ]]; then
    compopt -o nospace 2>/dev/null
  fi
}
complete -F _orvcap orvcap
