tex story && pxlfonts --dpi 600 --dir pxlfonts story.dvi && MKTEXPK=0 PKFONTS=pxlfonts// dvilj4 -R600 story
