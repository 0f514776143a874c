# A GF file is read from its end first: an input that cannot be positioned
# (a FIFO, here one without a writer, which must not hold the open) ends the
# run with the fatal read error, and standard error gives the reason.
mkfifo f.gf
timeout 10 bash -c "$(declare -f brief); brief f.gf"
