// Keeps a layer's library buildable while its folder is being filled.
