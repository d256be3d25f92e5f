# bash completion for kestrelbay: options, subcommands, and for `new` the example names
# the program itself lists.
_kestrelbay() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local i=1 sub=""
    while [ "$i" -lt "$COMP_CWORD" ]; do
        case ${COMP_WORDS[i]} in
            -C) i=$((i + 2)) ;;
            render|export-vtk|new|help) sub=${COMP_WORDS[i]}; break ;;
            *) break ;;
        esac
    done
    COMPREPLY=()
    case $prev in
        -C) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --input-script|--video) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --figure) COMPREPLY=($(compgen -W "field window" -- "$cur")); return ;;
        --case|--threads|--quantity|--cmap|--range|--steps) return ;;
    esac
    case $sub in
        new)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--list --help" -- "$cur"))
            else
                local names
                names=$("${COMP_WORDS[0]}" new --list 2>/dev/null)
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -W "$names" -- "$cur") $(compgen -d -- "$cur"))
            fi ;;
        render)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--quantity --cmap --range --steps --png --video --help" -- "$cur"))
            else
                compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur"))
            fi ;;
        export-vtk) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
        help) COMPREPLY=($(compgen -W "render export-vtk new help" -- "$cur")) ;;
        *)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-C -h --help --version --headless --case --input-script
                                        --check --vtk --png --figure --threads" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "render export-vtk new help" -- "$cur"))
            fi ;;
    esac
}
complete -F _kestrelbay kestrelbay
