# bash completion for vekc: options, emitter kinds (-s), global modifiers
# (-m), directories (-I, -o) and files.
_vekc() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        -s)
            # A comma-separated list: complete its last item.
            local head="" last=$cur
            if [[ $cur == *,* ]]; then
                head=${cur%,*},
                last=${cur##*,}
            fi
            local kinds
            kinds=$("${COMP_WORDS[0]}" --list-emitters 2>/dev/null)
            COMPREPLY=($(compgen -P "$head" -W "$kinds" -- "$last"))
            return ;;
        -m)
            COMPREPLY=($(compgen -W "notc vekboot noapstubs nordstubs novadefault nodesc ppc passih nothunks pbl csc" -- "$cur"))
            return ;;
        -I|-o)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        -M|-MF|-MT|--stamp)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        -D|-U|--stem)
            return ;;
        =)
            # "--color=" and "--diagnostics-format=" where "=" breaks words.
            case ${COMP_WORDS[COMP_CWORD-2]} in
                --color) COMPREPLY=($(compgen -W "auto always never" -- "$cur")) ;;
                --diagnostics-format) COMPREPLY=($(compgen -W "text json sarif" -- "$cur")) ;;
            esac
            return ;;
    esac
    case $cur in
        --color=*)
            COMPREPLY=($(compgen -W "--color=auto --color=always --color=never" -- "$cur"))
            return ;;
        --diagnostics-format=*)
            COMPREPLY=($(compgen -W "--diagnostics-format=text --diagnostics-format=json --diagnostics-format=sarif" -- "$cur"))
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-s -m -I -D -U -o -M -MF -MT --stamp --stem --list-emitters --no-conflict-check
            --error-limit= -Werror -w --color= --diagnostics-format= --no-source-lines --help --version --" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -X '!*.*idl' -- "$cur") $(compgen -d -- "$cur"))
}
complete -o filenames -F _vekc vekc
