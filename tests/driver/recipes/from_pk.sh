pktogf cmr10.300pk cmr10.300gf
quillmark cmr10.300gf cmr10.pxl
