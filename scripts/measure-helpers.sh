# shellcheck shell=bash
# Sourced by the measure-*.sh scripts: messages, a millisecond clock, the median of a column of
# numbers, and a Linux path as Wine's Z: drive names it.
say() { printf '%s\n' "$*" >&2; }
now_ms() { local t=$EPOCHREALTIME; printf '%s' $((10#${t/[.,]/} / 1000)); }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
