<!-- Vinylorn's top lists, for the board's own pages: include this fragment
     where they should show. Every value is HTML-escaped by the publisher. -->
<section class="vinylorn-bulletin">
<h2>Vinylorn: the music database</h2>
<p>{{albums}} albums, {{comments}} comments.</p>
<h3>Newest listings</h3>
<ol>
{{#newest}}
<li>{{title}} <span class="artist">{{artist}}</span> {{year}}</li>
{{/newest}}
</ol>
{{^newest}}
<p>No albums are listed yet.</p>
{{/newest}}
<h3>Top rated</h3>
<ol>
{{#topRated}}
<li>{{title}} <span class="artist">{{artist}}</span> <span class="stars">{{stars}}</span> ({{votes}} votes)</li>
{{/topRated}}
</ol>
{{^topRated}}
<p>No album has been rated yet.</p>
{{/topRated}}
<h3>Most commented</h3>
<ol>
{{#mostCommented}}
<li>{{title}} <span class="artist">{{artist}}</span> ({{comments}} comments)</li>
{{/mostCommented}}
</ol>
{{^mostCommented}}
<p>No album has comments yet.</p>
{{/mostCommented}}
<p>Music trivia champion: {{champion}} with a score of {{score}}.</p>
</section>
