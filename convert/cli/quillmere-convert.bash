# bash completion for quillmere-convert: its options, the values of --format,
# --attachments and --page, folders for -o and -r, files and folders for the rest.

_quillmere_convert()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --format=pdf: bash splits the word at "=" (COMP_WORDBREAKS).
    if [[ $cur == = && $prev == --* ]]; then
        cur=
    elif [[ $prev == = && COMP_CWORD -gt 1 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    case $prev in
        --format)
            mapfile -t COMPREPLY < <(compgen -W "$("${COMP_WORDS[0]}" --list-formats 2>/dev/null)" -- "$cur")
            return
            ;;
        --page)
            mapfile -t COMPREPLY < <(compgen -W 'a4 letter' -- "$cur")
            return
            ;;
        --attachments)
            mapfile -t COMPREPLY < <(compgen -W 'list extract append embed' -- "$cur")
            return
            ;;
        -o | --output | -r | --recursive)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --files-from | --report | --expected | --load-file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        -j | --jobs | --ext | --shard | --max-size | --timeout | --stamp | --stamp-start)
            return # a number, an extension, K/N, a size, seconds, a prefix: nothing to offer
            ;;
    esac

    if [[ $cur == -* ]]; then
        # The options as the program's own help lists them.
        local options
        options=$("${COMP_WORDS[0]}" --help 2>/dev/null | grep -oE '^  (-[a-z], )?--[a-z-]+' | tr -d ',')
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    # Message files, mbox files and Maildir folders; a folder also leads on to
    # what lies in it.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
} &&
    complete -F _quillmere_convert quillmere-convert
