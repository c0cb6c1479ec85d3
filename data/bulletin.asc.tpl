===============================================================================
 Vinylorn: the music database  {{albums:>7}} albums, {{comments:>7}} comments
===============================================================================

 Newest listings
{{#newest}}
 {{rank:>2}}. {{title:34}} {{artist:26}} {{year:>6}}
{{/newest}}
{{^newest}}
 No albums are listed yet.
{{/newest}}

 Top rated
{{#topRated}}
 {{rank:>2}}. {{title:30}} {{artist:24}} {{stars:5}} {{votes:>5}} votes
{{/topRated}}
{{^topRated}}
 No album has been rated yet.
{{/topRated}}

 Most commented
{{#mostCommented}}
 {{rank:>2}}. {{title:32}} {{artist:26}} {{comments:>4}} comments
{{/mostCommented}}
{{^mostCommented}}
 No album has comments yet.
{{/mostCommented}}

 Music trivia champion: {{champion:30}} score {{score:>6}}
===============================================================================
