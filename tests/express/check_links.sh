#!/bin/sh
# Fails when the program needs the property grid or aui at run time, or holds the player's or
# the full edition's panels' code.
# Usage: check_links.sh <program>
program="$1"
needed=$(readelf -d "$program") || { echo "cannot read $program"; exit 1; }
echo "$needed" | grep -q "NEEDED.*libwx_gtk3u_core" || { echo "no wx core: not the program?"; exit 1; }
if echo "$needed" | grep -E "NEEDED.*(propgrid|aui)"; then
    echo "$program needs a library it must not"
    exit 1
fi
symbols=$(nm -C "$program") || { echo "cannot list the symbols of $program"; exit 1; }
if echo "$symbols" | grep -E " (CMMPlayer|CPreviewWin|CProfilePanel|CProfileSheet|wxPropertyGrid|wxAuiManager)::" | head -5 | grep .; then
    echo "$program holds code it must not"
    exit 1
fi
echo "$program links neither the property grid, aui nor the player"
