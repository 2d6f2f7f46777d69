# fish completion for lorvane-cli

set -l __lorvane_types doc docx wps xls xlsx pdf txt pptx ppsx potx ppt pps dps odt odp ott otp fodt fodp ods ots fods et ett rtf ofd

complete -c lorvane-cli -F
complete -c lorvane-cli -s e -l text -x -d 'Texts to find, comma-separated (repeatable)'
complete -c lorvane-cli -s f -l file -r -F -d 'Texts to find, one per line (- for standard input)'
complete -c lorvane-cli -s g -l glob -x -d 'Search only files matching a glob (!GLOB leaves out)'
complete -c lorvane-cli -l exclude -x -d 'Skip files matching a glob'
complete -c lorvane-cli -l exclude-dir -x -d 'Do not enter folders matching a glob'
complete -c lorvane-cli -l max-depth -x -d 'Levels below a folder (1: only its files)'
complete -c lorvane-cli -l follow -d 'Enter symbolic links to folders'
complete -c lorvane-cli -s c -l count -d 'The number of hits of each matching file'
complete -c lorvane-cli -s L -l files-without-match -d 'The files searched that do not match'
complete -c lorvane-cli -s t -l types -x -a "$__lorvane_types" -d 'Extensions to search'
complete -c lorvane-cli -s i -l ignore-case -d 'Letters need not match in case'
complete -c lorvane-cli -s n -l name -x -d 'File-name mask'
complete -c lorvane-cli -l size -x -d 'Size in KB (>:KB, <:KB, ><:KB:KB2)'
complete -c lorvane-cli -l modified -x -d 'Modification date (>:DATE, <:DATE, ><:DATE:DATE2)'
complete -c lorvane-cli -l created -x -d 'Creation date (>:DATE, <:DATE, ><:DATE:DATE2)'
complete -c lorvane-cli -s l -l list -r -F -d 'Search only the files of a saved result list or a list of paths'
complete -c lorvane-cli -s o -l output -x -a 'paths list hits json' -d 'Output format'
complete -c lorvane-cli -s 0 -l null -d 'A NUL after each path instead of a line end'
complete -c lorvane-cli -l color -l colour -f -a 'auto always never' -d 'Colour the hits'
complete -c lorvane-cli -s j -l jobs -x -d 'Files searched at a time'
complete -c lorvane-cli -l file-timeout -x -d 'Seconds before a document is given up'
complete -c lorvane-cli -l failures -x -a 'plain kind json' -d 'How failures are printed'
complete -c lorvane-cli -s h -l help -d 'Print a summary of the options'
complete -c lorvane-cli -l version -d 'Print the version'
