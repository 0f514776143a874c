# Answers ending in CR LF: the carriage return ends the answer and is
# discarded, the line feed is left to end the next answer, which reads as
# empty; "out" is never read.
tiny a.gf
printf 'a\r\nout\r\n' | brief
