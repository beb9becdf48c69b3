#!/usr/bin/env bash
# Renders the five completion clips: synthesised bells (sine partials with their own decays, a touch of
# reverb) encoded as MPEG-1 layer III, 256 kbit/s CBR, 44.1 kHz, joint stereo. Needs sox and lame.
# Run it from anywhere; it rewrites complete-1.mp3 … complete-5.mp3 in ui/public/sounds/. It lives outside
# public/ so that it does not ship in the bundle.
set -euo pipefail
out=$(cd "$(dirname "$0")/../public/sounds" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rate=44100

# strike FILE FUNDAMENTAL LENGTH "RATIO:GAIN:DECAY ..." — one struck bell: each partial rings for its own
# DECAY seconds (a logarithmic fade-out) inside a clip of LENGTH seconds.
strike() {
  local file=$1 fundamental=$2 length=$3 partials=$4 parts=() i=0
  for spec in $partials; do
    IFS=: read -r ratio gain decay <<<"$spec"
    local freq
    freq=$(awk -v f="$fundamental" -v r="$ratio" 'BEGIN { printf "%.3f", f * r }')
    sox -n -r $rate -c 1 "$work/p$i.wav" synth "$decay" sine "$freq" vol "$gain" fade l 0.004 "$decay" "$decay" pad 0 "$(awk -v l="$length" -v d="$decay" 'BEGIN { printf "%.3f", (l > d ? l - d : 0) }')"
    parts+=("$work/p$i.wav")
    i=$((i + 1))
  done
  if ((${#parts[@]} == 1)); then cp "${parts[0]}" "$file"; else sox -m "${parts[@]}" "$file"; fi
  sox "$file" "$work/t.wav" trim 0 "$length" && mv "$work/t.wav" "$file"
}

# sequence FILE LENGTH "OFFSET:STRIKEFILE ..." — strikes placed at their offsets in one clip.
sequence() {
  local file=$1 length=$2 placed=() i=0
  for spec in $3; do
    IFS=: read -r offset source <<<"$spec"
    sox "$source" "$work/s$i.wav" pad "$offset" 0
    placed+=("$work/s$i.wav")
    i=$((i + 1))
  done
  if ((${#placed[@]} == 1)); then cp "${placed[0]}" "$work/seq.wav"; else sox -m "${placed[@]}" "$work/seq.wav"; fi
  sox -V1 "$work/seq.wav" "$file" pad 0 "$length" trim 0 "$length"
}

# finish WAV NAME LENGTH REVERB — stereo room, exact length with a short tail fade, level, then the MP3.
# (-V1: padding that a trim makes unnecessary would otherwise warn.)
finish() {
  local wav=$1 name=$2 length=$3 reverb=$4
  sox -V1 "$wav" -r $rate -c 2 "$work/final.wav" channels 2 reverb "$reverb" 50 80 100 0 0 \
    pad 0 1 trim 0 "$length" fade h 0 "$length" 0.08 norm -2
  lame --silent --noreplaygain -b 256 --cbr -m j -q 2 --resample 44.1 "$work/final.wav" "$out/$name"
}

# 1 长铃: a deep bell struck twice, ringing out.
strike "$work/deep.wav" 392 4.2 "0.5:0.35:4.2 1:0.6:3.8 1.19:0.25:2.6 1.5:0.2:2.2 2:0.35:2.0 2.51:0.12:1.2 3:0.08:0.9"
sequence "$work/long.wav" 5.3 "0:$work/deep.wav 1.1:$work/deep.wav"
finish "$work/long.wav" complete-1.mp3 5.3 40

# 2 铃声: a bright hand bell rung three times.
strike "$work/hand.wav" 784 2.2 "1:0.6:2.2 2.0:0.3:1.4 2.76:0.25:1.0 5.4:0.1:0.5"
sequence "$work/ring.wav" 3.8 "0:$work/hand.wav 0.55:$work/hand.wav 1.1:$work/hand.wav"
finish "$work/ring.wav" complete-2.mp3 3.8 30

# 3 轻柔: a soft, low chime with a gentle second note.
strike "$work/soft1.wav" 523.25 1.5 "1:0.5:1.5 2:0.12:0.9 3:0.04:0.5"
strike "$work/soft2.wav" 659.25 1.1 "1:0.45:1.1 2:0.1:0.7 3:0.03:0.4"
sequence "$work/soft.wav" 1.6 "0:$work/soft1.wav 0.35:$work/soft2.wav"
finish "$work/soft.wav" complete-3.mp3 1.6 45

# 4 清脆叮: a crisp, high ding with metallic overtones.
strike "$work/crisp.wav" 1318.5 1.5 "1:0.6:1.5 2.76:0.3:0.7 5.4:0.15:0.3 8.93:0.06:0.15"
finish "$work/crisp.wav" complete-4.mp3 1.5 20

# 5 短叮: one short ding.
strike "$work/short.wav" 1046.5 0.8 "1:0.6:0.8 2.76:0.2:0.35 5.4:0.08:0.15"
finish "$work/short.wav" complete-5.mp3 0.8 10
