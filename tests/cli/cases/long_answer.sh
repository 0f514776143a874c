# An answer longer than 128 characters is cut to 128 (too long to take .gf
# as well) and the rest of its line is skipped.
tiny a.gf
long=$(printf 'n%.0s' {1..200})
printf '%s\na\n\n' "$long" | brief
