#!/bin/bash
# complete.sh FILE LINE [WORD]: what bash completion offers for LINE with the cursor at its
# end. Sources the completion FILE, sets COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD as
# bash does, calls the function FILE registered for the line's command with the arguments
# bash gives it, and prints COMPREPLY, one entry a line. WORD is the end of the last word that
# readline completes, which bash passes as the second argument; by default what follows the
# last blank, "=" or ":", or the quote left open.
# shellcheck source=/dev/null
source "$1" || exit 3
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<< "$COMP_LINE"
[[ $COMP_LINE == *[[:blank:]] ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
if (($# >= 3)); then
    word=$3
else
    word=${COMP_WORDS[COMP_CWORD]}
    word=${word##*[=:]}
    word=${word#[\'\"]}
fi
command=${COMP_WORDS[0]}
registered=$(complete -p "${command##*/}") || exit 4
function=${registered#*-F }
function=${function%% *}
COMPREPLY=()
"$function" "$command" "$word" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}"
exit 0
