unit Greeting;

{$mode objfpc}{$H+}

interface

const
  Exclamation = '!';

function GreetingFor(const Name: string): string;

implementation

function GreetingFor(const Name: string): string;
begin
  Result := 'Hello, ' + Name;
end;

end.
