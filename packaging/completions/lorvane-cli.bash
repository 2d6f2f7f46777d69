# bash completion for lorvane-cli                          -*- shell-script -*-

_lorvane_cli() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    -e | --text | -n | --name | --size | --modified | --created | --file-timeout | \
      --file-memory | -g | --glob | --exclude | --exclude-dir | --max-depth | --ocr-lang)
      return
      ;;
    -f | --file)
      _filedir
      return
      ;;
    -t | --types)
      local types="doc docx wps xls xlsx pdf txt pptx ppsx potx ppt pps dps odt odp ott otp fodt fodp ods ots fods et ett rtf ofd"
      local prefix="" last="$cur"
      if [[ $cur == *,* ]]; then
        prefix="${cur%,*},"
        last="${cur##*,}"
      fi
      COMPREPLY=($(compgen -P "$prefix" -W "$types" -- "$last"))
      compopt -o nospace
      return
      ;;
    -l | --list)
      _filedir
      return
      ;;
    --cache-dir)
      _filedir -d
      return
      ;;
    -o | --output)
      COMPREPLY=($(compgen -W "paths list hits json" -- "$cur"))
      return
      ;;
    --failures)
      COMPREPLY=($(compgen -W "plain kind json" -- "$cur"))
      return
      ;;
    --color | --colour)
      COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
      return
      ;;
    -j | --jobs)
      COMPREPLY=($(compgen -W "0 1 2 4 8" -- "$cur"))
      return
      ;;
  esac

  $split && return

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi

  _filedir
} && complete -F _lorvane_cli lorvane-cli

# ex: filetype=sh
