# bash completion for qx: directories (the folder to list), /R, the options,
# and after --batch a batch file (*.BAT, any case) and then any file.
_qx() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local IFS=$'\n'
  COMPREPLY=()
  if [ "${COMP_WORDS[1]:-}" = --batch ] && [ "$COMP_CWORD" -gt 1 ]; then
    if [ "$COMP_CWORD" -eq 2 ]; then
      # The batch file, and folders on the way to it.
      local path
      for path in $(compgen -f -- "$cur"); do
        if [ -d "$path" ] || [[ ${path,,} == *.bat ]]; then COMPREPLY+=("$path"); fi
      done
    else
      COMPREPLY=($(compgen -f -- "$cur"))
    fi
    compopt -o filenames 2>/dev/null
    return 0
  fi
  case $cur in
    -*)
      local options=$'--help\n--version\n-h\n-V'
      [ "$COMP_CWORD" -eq 1 ] && options=$'--batch\n'$options
      COMPREPLY=($(compgen -W "$options" -- "$cur"))
      return 0
      ;;
  esac
  COMPREPLY=($(compgen -d -- "$cur"))
  compopt -o filenames 2>/dev/null
  # /R once, wherever it stands; "/" or "/r" typed so far count as its start.
  local word given=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [[ ${word^^} == /R ]] && given=1
  done
  [ -z "$given" ] && [[ /R == "${cur^^}"* ]] && COMPREPLY+=(/R)
  return 0
}
complete -F _qx qx
