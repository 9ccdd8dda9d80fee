#!/usr/bin/env bash
# Draws the tray icon pictures into resources/ (32x32 ICO files):
#   trffc_a idle, trffc_c sending, trffc_b waiting, trffc_d error (a traffic light);
#   phone_c no modem link, phone_b dialling or connected, phone_a the dialler's picture.
# Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/.."
out=resources
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

dim_red='#4a1010'; dim_amber='#4a3a08'; dim_green='#0c3a12'
red='#ff2a1a'; amber='#ffc020'; green='#30e040'

# light TOP MIDDLE BOTTOM NAME
light() {
  convert -size 32x32 xc:none \
    -fill '#202020' -stroke '#909090' -strokewidth 1 -draw 'roundrectangle 9,1 22,30 4,4' \
    -stroke none \
    -fill "$1" -draw 'circle 15.5,7 15.5,3.5' \
    -fill "$2" -draw 'circle 15.5,15.5 15.5,12' \
    -fill "$3" -draw 'circle 15.5,24 15.5,20.5' \
    "$tmp/$4.png"
  convert "$tmp/$4.png" "$out/$4.ico"
}

light "$dim_red" "$dim_amber" "$dim_green" trffc_a   # idle: all lights off
light "$dim_red" "$dim_amber" "$green" trffc_c       # sending: green
light "$dim_red" "$amber" "$dim_green" trffc_b       # waiting for the reply: amber
light "$red" "$dim_amber" "$dim_green" trffc_d       # error: red

# modem LED-COLOUR HANDSET-COLOUR NAME
modem() {
  convert -size 32x32 xc:none \
    -fill "$2" -stroke '#303030' -strokewidth 1 \
    -draw 'roundrectangle 4,3 27,11 4,4' \
    -fill '#c8c8c8' -draw 'roundrectangle 2,14 29,28 3,3' \
    -fill '#505050' -stroke none -draw 'rectangle 6,17 20,19' \
    -fill '#505050' -draw 'rectangle 6,22 20,24' \
    -fill "$1" -stroke '#303030' -draw 'circle 25,21 25,18.5' \
    "$tmp/$3.png"
  convert "$tmp/$3.png" "$out/$3.ico"
}

modem '#5a5a5a' '#707070' phone_c   # no link: grey handset, LED off
modem "$green" '#2050c0' phone_b    # dialling or connected: LED on
modem "$amber" '#2050c0' phone_a    # the dialler's picture
