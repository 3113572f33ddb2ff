// Where Pandoc's installation is explained (the core's messages name the same page).
export const PANDOC_INSTALL_PAGE = 'https://pandoc.org/installing.html';
