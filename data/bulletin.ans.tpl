[0m[2J[1;34mอออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออ[0m
[1;33m Vinylorn: the music database[0;37m  {{albums:>7}} albums, {{comments:>7}} comments[0m
[1;34mอออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออ[0m

[1;36m Newest listings[0m
{{#newest}}
 {{rank:>2}}. [1;32m{{title:34}}[0;36m {{artist:26}} [0;37m{{year:>6}}[0m
{{/newest}}
{{^newest}}
 No albums are listed yet.
{{/newest}}

[1;36m Top rated[0m
{{#topRated}}
 {{rank:>2}}. [1;32m{{title:30}}[0;36m {{artist:24}} [1;33m{{stars:5}} [0;37m{{votes:>5}} votes[0m
{{/topRated}}
{{^topRated}}
 No album has been rated yet.
{{/topRated}}

[1;36m Most commented[0m
{{#mostCommented}}
 {{rank:>2}}. [1;32m{{title:32}}[0;36m {{artist:26}} [0;37m{{comments:>4}} comments[0m
{{/mostCommented}}
{{^mostCommented}}
 No album has comments yet.
{{/mostCommented}}

[1;35m Music trivia champion: [1;37m{{champion:30}}[0;37m score {{score:>6}}[0m
[1;34mอออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออออ[0m
