# fish completion for lorvane-cli

set -l __lorvane_types doc docx wps xls xlsx pdf txt pptx ppsx potx ppt pps dps odt odp ott otp fodt fodp ods ots fods et ett rtf ofd

complete -c lorvane-cli -f -a '(__fish_complete_directories)'
complete -c lorvane-cli -s e -l text -x -d 'Texts to find, comma-separated'
complete -c lorvane-cli -s t -l types -x -a "$__lorvane_types" -d 'Extensions to search'
complete -c lorvane-cli -s i -l ignore-case -d 'Letters need not match in case'
complete -c lorvane-cli -s n -l name -x -d 'File-name mask'
complete -c lorvane-cli -l size -x -d 'Size in KB (>:KB, <:KB, ><:KB:KB2)'
complete -c lorvane-cli -l modified -x -d 'Modification date (>:DATE, <:DATE, ><:DATE:DATE2)'
complete -c lorvane-cli -l created -x -d 'Creation date (>:DATE, <:DATE, ><:DATE:DATE2)'
complete -c lorvane-cli -s l -l list -r -F -d 'Search only the files of a saved result list'
complete -c lorvane-cli -s o -l output -x -a 'paths list hits json' -d 'Output format'
complete -c lorvane-cli -s 0 -l null -d 'A NUL after each path instead of a line end'
complete -c lorvane-cli -l color -l colour -f -a 'auto always never' -d 'Colour the hits'
complete -c lorvane-cli -s j -l jobs -x -d 'Files searched at a time'
complete -c lorvane-cli -l file-timeout -x -d 'Seconds before a document is given up'
complete -c lorvane-cli -l failures -x -a 'plain kind json' -d 'How failures are printed'
complete -c lorvane-cli -s h -l help -d 'Print a summary of the options'
